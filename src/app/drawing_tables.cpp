#include "app/drawing_tables.h"

namespace drawbase::app {

bool CreateDrawingTable(DrawingStruct*, int) { return true; }
void DisposeDrawingTable(DrawingStruct* d, int slot) { d->tables[slot] = nullptr; }
bool CreateMapsTable(DrawingStruct*) { return true; }
void DisposeMapsTable(DrawingStruct*) {}
bool MapsTableAdd(DrawingStruct*, NamedMap*) { return true; }
void MapsTableUpdate(DrawingStruct*, NamedMap*) {}
void MapsTableRemove(DrawingStruct*, NamedMap*) {}

}  // namespace drawbase::app
