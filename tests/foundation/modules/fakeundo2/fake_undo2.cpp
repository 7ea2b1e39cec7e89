// The same stand-in with other answers: a forwarder still holding an entry of the first one
// after it was freed would show here.
#define FAKE_UNDO_ANSWER 2
#include "../fakeundo/fake_undo.cpp"
