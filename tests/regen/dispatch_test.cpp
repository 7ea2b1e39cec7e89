// Dispatch: entry points reached with the caller's arguments, answers of absent entries and
// methods, the base ID request, regeneration and the drawing's modified mark, property writes.
#include "regen/regen_fixture.h"

#include <drawbase/table.h>

#include <cstring>

namespace regentest {
namespace {

// Must keep the same fields, in the same order and types, as the ProbeState in the probe module.
// The fixture reads the module's exported probe_state object through this type.
struct ProbeState {
  int opens, closes, regens, new_graphics, disposed_graphics, defaults_requests;
  int beta_base_asks, alpha_base_asks;
  int base_mode;
  uint32_t base_value;
  uint32_t nested_alpha, nested_beta;
  int dummy_answer;
  int set_answer;
  int32_t stored;
  int node_edit_calls;
  int copies;
};

class Dispatch : public RegenFixture {
 protected:
  // The order matters. The probe module has to be installed before Start, and state can only be
  // looked up in the module once the library has loaded it. Both method IDs must resolve, or every
  // test below would work with ID 0.
  void SetUp() override {
    RegenFixture::SetUp();
    Install("probe");
    Start();
    state = ModuleObject<ProbeState>("probe", "probe_state");
    ASSERT_NE(state, nullptr);
    alpha = Id("Alpha");
    beta = Id("Beta");
    ASSERT_TRUE(alpha && beta);
  }
  // Reads the base ID recorded in the application's table 8 entry for the method. The tests use it
  // as the expected answer whenever the method itself does not supply a base.
  DWORD Base(uint32_t id) {
    return static_cast<RegenMethodInfo*>(TableEntryGetData(AppGetTableEx(app, 8), id, nullptr))->baseID;
  }
  ProbeState* state = nullptr;
  uint32_t alpha = 0, beta = 0;
};

TEST_F(Dispatch, GraphicLifeReachesTheMethod) {
  // Start already made the drawing, so Alpha's DB_REGEN_REQ_DRAWING_DEFAULTS request has run once.
  EXPECT_EQ(state->defaults_requests, 1) << "the drawing's defaults were asked of each method";
  HGRAPHIC g = Add("Alpha");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(GraphicGetRegenMethod(g), alpha);
  EXPECT_EQ(state->new_graphics, 1);
  HGRAPHIC copy = GraphicCopyEx(g, nullptr, nullptr, 0);
  ASSERT_NE(copy, nullptr);
  // AlphaOnCopyGraphic counts only when it gets two distinct non-null graphics, so a count of 1
  // shows the copy and its source were passed.
  EXPECT_EQ(state->copies, 1) << "the method is told of the copy";
  GraphicDispose(&copy);
  GraphicDispose(&g);
  // Both the original and the copy carry Alpha, so each disposal reaches AlphaOnDisposeGraphic.
  EXPECT_EQ(state->disposed_graphics, 2);
  // Method ID 0 with no graphic answers 1.
  EXPECT_EQ(RegenMethodOnDisposeGraphic(app, 0, nullptr), 1);
  // Disposing the application calls AlphaClose once.
  AppDispose(&app);
  EXPECT_EQ(state->closes, 1);
}

TEST_F(Dispatch, AbsentEntriesMethodsAndKindsAnswerNeutrally) {
  HGRAPHIC g = Add("Beta");
  ASSERT_NE(g, nullptr);
  // Beta has no Regen, GetProperty, SetProperty or node-edit entries.
  EXPECT_EQ(RegenMethodRegen(app, beta, g), 0);
  VARIANT v;
  DbVariantInit(&v);
  // Base(beta) is a property inside Beta's block, so the zeros come from the missing entries, not
  // from an unknown property.
  EXPECT_EQ(RegenMethodGetPropertyEx(app, beta, g, Base(beta), 0, VT_VARIANT, &v), 0);
  int32_t value = 4;
  EXPECT_EQ(RegenMethodSetProperty(app, beta, g, Base(beta), VT_I4, &value, 0), 0);
  EXPECT_EQ(RegenMethodCanNODEED(app, g, 1, 2, 3, 4), 0);
  // BetaRequest answers -1 to every request, and here that answer is passed back unchanged.
  EXPECT_EQ(RegenMethodRequestEx(app, beta, g, 999, nullptr), -1);
  // 9999 names no registered method.
  EXPECT_EQ(RegenMethodRequestEx(app, 9999, g, 16, nullptr), -1);
  EXPECT_EQ(RegenMethodOpen(app, 9999), 0);
  // The probe defines no AlphaDoAutoPage, so even Alpha answers 0 here.
  EXPECT_EQ(RegenMethodDoAutoPage(app, alpha, g, 0), 0);
  // A graphic without a method.
  HGRAPHIC plain = GraphicNewEx(app, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  EXPECT_EQ(RegenMethodRequest(app, plain, 16, nullptr), -1);
  EXPECT_EQ(GraphicGetStockPropPages(plain, nullptr), -1);
  EXPECT_EQ(RegenMethodCanNODEED(app, plain, 1, 2, 3, 4), 0);
  GraphicDispose(&plain);
  // The node-edit calls reach a native entry with the arguments as given.
  HGRAPHIC a = Add("Alpha");
  // AlphaCanNODEED returns its first argument plus one, so 41 coming back as 42 shows that
  // argument arrived unchanged.
  EXPECT_EQ(RegenMethodCanNODEED(app, a, 41, 0, 0, 0), 42);
  EXPECT_EQ(state->node_edit_calls, 1);
}

TEST_F(Dispatch, PropertyNamesStayWithinTheBuffer) {
  HGRAPHIC g = Add("Alpha");
  DWORD p = Base(alpha) + 1;
  std::string expected = "alpha" + std::to_string(p);
  char buffer[64];
  std::memset(buffer, 'x', sizeof buffer);
  // The name has the form "alpha" followed by the property number, and every call returns its full
  // length whatever the buffer size.
  EXPECT_EQ(RegenMethodGetPropertyName(app, alpha, g, p, buffer, 0, 0), int32_t(expected.size()));
  EXPECT_EQ(buffer[0], 'x') << "size 0 writes nothing";
  // A size of 4 leaves room for 3 characters and the terminator at buffer[3], so buffer[4] keeps
  // its filler.
  EXPECT_EQ(RegenMethodGetPropertyName(app, alpha, g, p, buffer, 4, 0), int32_t(expected.size()));
  EXPECT_STREQ(buffer, "alp");
  EXPECT_EQ(buffer[4], 'x');
  EXPECT_EQ(RegenMethodGetPropertyType(app, alpha, g, p, 0), VT_I4);
  EXPECT_EQ(RegenMethodGetPropertyType(app, alpha, g, p, 1), VT_BSTR);
  // A method that does not exist answers VT_EMPTY.
  EXPECT_EQ(RegenMethodGetPropertyType(app, 9999, g, p, 0), VT_EMPTY);
  // Without a map of its own a method's properties are the first IDs of its block.
  DWORD ids[3] = {};
  // The probe has no property map entry, so the three IDs run from Base(alpha) to Base(alpha) + 2.
  ASSERT_EQ(RegenMethodPropertyMap(app, alpha, g, ids), 3);
  EXPECT_EQ(ids[0], Base(alpha));
  EXPECT_EQ(ids[2], Base(alpha) + 2);
}

TEST_F(Dispatch, SetPropertyIsOneOnlyWhenTheValueWasStored) {
  HGRAPHIC g = Add("Alpha");
  int32_t value = 17;
  struct Case {
    int answer;
    int result;
  };
  // Only the answer 1 counts as stored; any other answer of AlphaSetProperty, including 5 and -1,
  // gives 0.
  for (Case c : {Case{1, 1}, Case{0, 0}, Case{5, 0}, Case{-1, 0}}) {
    state->set_answer = c.answer;
    EXPECT_EQ(RegenMethodSetProperty(app, alpha, g, Base(alpha), VT_I4, &value, 0), c.result) << c.answer;
  }
  // A null value pointer gives 0.
  EXPECT_EQ(RegenMethodSetProperty(app, alpha, g, Base(alpha), VT_I4, nullptr, 0), 0);
  VARIANT v;
  DbVariantInit(&v);
  // The value read back is 17. Only the first case stored it, because AlphaSetProperty writes only
  // when its answer is 1.
  ASSERT_EQ(RegenMethodGetPropertyEx(app, alpha, g, Base(alpha), 0, VT_VARIANT, &v), 1);
  EXPECT_EQ(v.lVal, 17);
}

TEST_F(Dispatch, BaseIdAsksTheMethodWithinLimits) {
  DWORD base = Base(alpha);
  struct Case {
    int mode;
    uint32_t stored;
    DWORD result;
  };
  // Not handled, a stored base in the method section, nothing stored, bases outside it.
  for (Case c : {Case{0, 0, base}, Case{1, 5000, 5000}, Case{2, 0, base}, Case{1, 100, base},
                 Case{1, 0x40000000u, base}, Case{1, 0xFFFFFFFFu, base}}) {
    // Case by case: 100 lies below the method section and 0x40000000 is its end, so neither is
    // accepted; 5000 lies inside and is returned.
    state->base_mode = c.mode;
    state->base_value = c.stored;
    EXPECT_EQ(RegenMethodGetBaseID(app, alpha, nullptr), c.result) << c.mode << " " << c.stored;
  }
  // Beta has a Request entry that does not handle 54.
  EXPECT_EQ(RegenMethodGetBaseID(app, beta, nullptr), Base(beta));
  // An unknown method has no base at all and gives 0.
  EXPECT_EQ(RegenMethodGetBaseID(app, 9999, nullptr), 0u);
}

TEST_F(Dispatch, BaseIdGuardIsPerMethod) {
  state->base_mode = 3;
  int beta_asks = state->beta_base_asks;
  // Mode 3 makes Alpha's own request look up the base IDs of Alpha and Beta again, from inside the
  // outer call.
  EXPECT_EQ(RegenMethodGetBaseID(app, alpha, nullptr), Base(alpha));
  // Inside Alpha's answer: Alpha itself is not asked again, Beta is asked.
  EXPECT_EQ(state->alpha_base_asks, 1);
  // The nested lookup of Alpha gets the registered base without asking Alpha again, so
  // alpha_base_asks stays at 1.
  EXPECT_EQ(state->nested_alpha, Base(alpha));
  EXPECT_EQ(state->nested_beta, Base(beta));
  EXPECT_EQ(state->beta_base_asks, beta_asks + 1);
}

TEST_F(Dispatch, RegenerationLeavesTheModifiedMarkAsItWas) {
  HGRAPHIC g = Add("Alpha");
  DrawingSetModified(drawing, 0);
  // AlphaRegen adds a child graphic to g. That change of the tree must not set the drawing's
  // modified mark, which is bit 1 of the state flags.
  EXPECT_EQ(RegenMethodRegen(app, alpha, g), 1);
  EXPECT_EQ(state->regens, 1);
  EXPECT_EQ(GraphicCount(g, 0, 1), 1u) << "the method changed the tree";
  EXPECT_EQ(DrawingGetStateFlags(drawing) & 1u, 0u);
  DrawingSetModified(drawing, 1);
  // When the mark was already set before regeneration, it stays set.
  EXPECT_EQ(RegenMethodRegen(app, alpha, g), 1);
  EXPECT_EQ(DrawingGetStateFlags(drawing) & 1u, 1u);
  // Through the graphic: a dirty graphic regenerates by its method.
  GraphicSetDirty(g, 1);
  int result = 0;
  // GraphicRegen returns the ID of the method that ran and puts the method's answer in result. The
  // regens counter reaches 3 with the two direct calls above.
  EXPECT_EQ(GraphicRegen(g, &result), alpha);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(state->regens, 3);
  // Outside a drawing nothing is regenerated.
  HGRAPHIC loose = GraphicNewEx(app, alpha, DB_GRF_TYPE_GENERAL, nullptr, 0);
  // The loose graphic belongs to no drawing, so AlphaRegen is not called.
  EXPECT_EQ(RegenMethodRegen(app, alpha, loose), 0);
  GraphicDispose(&loose);
}

TEST_F(Dispatch, PlaceholderTestAsksTheMethod) {
  HTABLE table = AppGetTableEx(app, 8);
  state->dummy_answer = 1;
  // With the last argument 1 the method is asked through DB_REGEN_REQ_IS_PLACEHOLDER. With 0 the
  // answer is 0 even when the method would answer 1.
  EXPECT_EQ(IsRegenMethodDummy(table, alpha, 1), 1);
  EXPECT_EQ(IsRegenMethodDummy(table, alpha, 0), 0);
  state->dummy_answer = 0;
  EXPECT_EQ(IsRegenMethodDummy(table, alpha, 1), 0);
}

TEST_F(Dispatch, NewGraphicIsMadeForTheDrawingsApplication) {
  HGRAPHIC g = RegenMethodNewGraphic(drawing, alpha, DB_GRF_TYPE_GENERAL, nullptr, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(GraphicGetRegenMethod(g), alpha);
  EXPECT_EQ(state->new_graphics, 1) << "the method was found in the drawing's application";
  GraphicDispose(&g);
}

}  // namespace
}  // namespace regentest
