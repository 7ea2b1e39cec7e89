// A small drawing with every kind of content the native format keeps, and a comparison of two
// drawings' trees, tables and styles.
#pragma once

#include "fileio/fileio_fixture.h"

#include <drawbase/brush.h>
#include <drawbase/linestyle.h>
#include <drawbase/matrix.h>
#include <drawbase/styles.h>
#include <drawbase/table.h>
#include <drawbase/vertex.h>

#include <cstring>
#include <sstream>

namespace fileiotest {

// Saves and opens whole drawings with the filter of the path's extension.
class FileFixture : public FiltersFixture {
 protected:
  FileFixture() { copy_probe = false; }
  // Returns the filter call's result as it is, and the tests take 1 as success. The filter is
  // chosen by the path's extension, and any message goes into error when a buffer is given.
  int Save(const Doc& doc, const std::string& path, char* error = nullptr, uint32_t len = 0) {
    return GraphicFileSaveEx(doc.model(), doc.drawing, doc.app, path.c_str(), nullptr, error, len,
                             DB_FILTER_SELECT_EXTENSION, 0, nullptr);
  }
  // Reads into doc.drawing; the first argument is null here, where Save passes the model root.
  int Open(const Doc& doc, const std::string& path, char* error = nullptr, uint32_t len = 0) {
    return GraphicFileOpenEx(nullptr, doc.drawing, doc.app, path.c_str(), nullptr, error, len,
                             DB_FILTER_SELECT_EXTENSION, 0, 0);
  }
};

// xyz holds x, y, z triples. An empty list gives a graphic with no vertices, which is how the
// groups are made. The graphic is appended to parent and returned.
inline HGRAPHIC AddGraphic(HDRAWING d, HGRAPHIC parent, int type, std::initializer_list<double> xyz) {
  HGRAPHIC g = GraphicNewEx(d, 0, type, nullptr, 0);
  const double* p = xyz.begin();
  // The condition i + 2 < size stops before an incomplete triple, so 7 numbers make 2 vertices and
  // the last number is ignored.
  for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) {
    HVERTEX v = VertexNewEx(p[i], p[i + 1], p[i + 2]);
    GraphicVertexAdd(g, v);
    VertexDispose(&v);
  }
  GraphicAdd(parent, g);
  return g;
}

// A pen style ID of the application's pen table with the given line style and colour.
inline DB_UINT_PTR PenWith(HAPP app, int32_t line_style, int32_t colour) {
  HTABLE pens = AppGetTableEx(app, 4);
  DbPenStyle pen{1.0, 0.25, colour, 2, line_style, 0x82};
  DWORD cursor = 0;
  // Reuses an entry whose bytes equal the wanted pen, so repeated calls with the same style and
  // colour give the same ID instead of adding entries.
  for (DWORD id = TableEntryFirst(pens, &cursor); id; id = TableEntryNext(pens, &cursor))
    if (std::memcmp(TableEntryGetData(pens, id, nullptr), &pen, sizeof pen) == 0) return id;
  // The new entry's data is a block from the library's allocator, filled with a copy of the pen.
  void* block = DBAPINewEx(sizeof pen);
  std::memcpy(block, &pen, sizeof pen);
  return TableEntryNew(pens, nullptr, block, sizeof pen, 0);
}

// Fills a drawing with lines, arcs, a group with a matrix, vertex identifiers, a custom line
// style, a pattern brush, a changed variable and a second named view.
inline void FillDrawing(HAPP app, HDRAWING d, int lines = 20) {
  HGRAPHIC model = DrawingGetModelRoot(d);
  HTABLE ls = LineStyleGetHandle(d);
  const double dash[] = {0.5, -0.25, 0.0, -0.25};
  LONG dashed = LineStyleNew(ls, u"DASHDOT_T", 0, 1, 4, dash);
  HTABLE bs = BrushStyleGetHandle(d);
  DWORD brush = BrushStyleNew(bs, u"Cross_T", DB_BRUSH_LINES);
  const double dashes[] = {1.0, -0.5};
  BrushStyleAddPattern(bs, brush, BrushPatternNew(0.5, 1, 2, 0, 3, 2, dashes));
  for (int i = 0; i < lines; ++i) {
    HGRAPHIC g = AddGraphic(d, model, DB_GRF_TYPE_GENERAL, {double(i), 0.5 * i, 0, i + 10.0, -1.25, 3});
    // Layers cycle through 1, 2 and 3 over the lines.
    g->layer = 1 + i % 3;
    // Odd lines get the dashed style and even ones -2. Each line's colour is its index, so 20
    // lines ask for 20 different pens.
    g->pen = PenWith(app, i % 2 ? dashed : -2, i);
  }
  HGRAPHIC arc = AddGraphic(d, model, DB_GRF_TYPE_ARC, {0, 0, 0, 5, 0, 0, 0, 5, 0});
  // DescribeTree prints type_word[2], so this value shows whether the field survives a round trip.
  arc->type_word[2] = 7;
  // A custom property block: cached section pointer (0), size, state, bytes.
  const char custom[] = "\0\0\0\0\0\0\0\0\x05\0\0\0\xFFhello";
  arc->custom_properties = DBAPINewEx(sizeof custom);
  std::memcpy(arc->custom_properties, custom, sizeof custom);
  // An empty coordinate list: the group holds only children.
  HGRAPHIC group = AddGraphic(d, model, DB_GRF_TYPE_GROUP, {});
  group->matrix = MatrixNewEx();
  // k takes the values 0, 5, 10 and 15, which sets the four diagonal elements to 1. m[12] and
  // m[13] below are the elements DescribeTree prints.
  for (int k = 0; k < 16; k += 5) group->matrix->m[k] = 1;
  group->matrix->m[12] = 100.5;
  group->matrix->m[13] = -3.25;
  // Coordinates of 1e6 and -1e-6 check that large and tiny values keep their digits; Describe
  // prints with 17 significant digits.
  for (int i = 0; i < 3; ++i) AddGraphic(d, group, DB_GRF_TYPE_GENERAL, {1e6 + i, -1e-6, 0, 2, 2, 2});
  HGRAPHIC deep = AddGraphic(d, group, DB_GRF_TYPE_GROUP, {});
  AddGraphic(d, deep, DB_GRF_TYPE_TEXT, {7, 8, 9});
  // Describe reads this variable back from table 0, so the changed value takes part in the
  // comparison.
  TableSetNumericVarEx(DrawingGetTableEx(d, 0), "$FILLMODE", 0);
  DrawingSetTitle(d, "Round trip");
  // A paper-space graphic, which Describe reaches through the paper root.
  AddGraphic(d, DrawingGetPaperRoot(d), DB_GRF_TYPE_GENERAL, {0, 0, 0, 297, 210, 0});
}

// Text that describes a tree: kinds, flags (without the ones that follow the moment), IDs,
// layers, pen attributes, matrices and vertices, in pre-order.
inline void DescribeTree(HAPP app, HGRAPHIC g, std::ostringstream& out, int depth = 0) {
  // The flags outside kept are masked off, so state that differs between a saved drawing and an
  // opened one does not make two equal trees compare unequal.
  const uint32_t kept = ~(DB_GRF_EXTENTS_DIRTY | DB_GRF_SELECTED | DB_GRF_ROOT | DB_GRF_DETACHED | DB_GRF_DIRTY);
  out << std::string(depth, ' ') << int(g->type) << " f" << std::hex << (g->flags & kept) << std::dec << " id"
      << g->id << " l" << g->layer << " tw" << g->type_word[2];
  if (g->pen) {
    // pen is an ID in the application's pen table. Only its colour and width are printed, and an
    // ID with no entry prints nothing.
    const auto* pen = static_cast<const DbPenStyle*>(TableEntryGetData(AppGetTableEx(app, 4), DWORD(g->pen), nullptr));
    if (pen) out << " pen(" << pen->color << "," << pen->width << ")";
  }
  if (g->matrix) out << " m" << g->matrix->m[12] << "," << g->matrix->m[13];
  // substr(8) drops the leading 8 bytes, which FillDrawing's layout calls the cached section
  // pointer. The size, state and text that follow are printed.
  if (g->custom_properties)
    out << " custom(" << std::string(static_cast<const char*>(g->custom_properties), DBAPIMemSize(g->custom_properties)).substr(8)
        << ")";
  // The vertex cursor must start at 0, and it is reset again before the children are walked.
  DB_UINT_PTR pos = 0;
  for (HVERTEX v = GraphicVertexFirst(g, &pos, 0, DB_VRT_MASK_ALL); v; v = GraphicVertexNext(g, &pos, 0, DB_VRT_MASK_ALL))
    out << " v" << v->id << "(" << v->x << "," << v->y << "," << v->z << ")";
  out << "\n";
  pos = 0;
  // Children are printed at depth + 1 and indented one more space, so the text shows the nesting.
  for (HGRAPHIC c = GraphicFirst(g, &pos, 0, DB_GRF_MASK_ALL); c; c = GraphicNext(g, &pos, 0, DB_GRF_MASK_ALL))
    DescribeTree(app, c, out, depth + 1);
}

inline std::string Describe(HAPP app, HDRAWING d) {
  std::ostringstream out;
  // 17 significant digits are enough to tell apart any two different doubles, so any change in a
  // coordinate shows.
  out.precision(17);
  DescribeTree(app, DrawingGetModelRoot(d), out);
  DescribeTree(app, DrawingGetPaperRoot(d), out);
  HTABLE ls = LineStyleGetHandle(d);
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(ls, &cursor); id; id = TableEntryNext(ls, &cursor)) {
    WCHAR name[300];
    LineStyleGetName(ls, LONG(id), name, 300);
    // Only the length of each line style's name is printed, not its text.
    out << "ls " << id << " " << std::u16string(name).size() << " items " << LineStyleGetDLItems(ls, LONG(id))
        << " len " << LineStyleGetPatternLength(ls, LONG(id)) << "\n";
  }
  HTABLE bs = BrushStyleGetHandle(d);
  cursor = 0;
  for (DWORD id = TableEntryFirst(bs, &cursor); id; id = TableEntryNext(bs, &cursor)) {
    out << "bs " << id << " flags " << BrushStyleGetFlags(bs, id);
    DB_UINT_PTR c = 0;
    for (BrushPatternStruct* p = BrushStyleGetFirstPattern(bs, id, &c); p; p = BrushStyleGetNextPattern(bs, id, &c))
      out << " line " << p->angle << " " << p->count;
    out << "\n";
  }
  double fill = -1;
  // fill starts at -1, so a lookup that leaves it untouched shows in the text.
  TableGetNumericVarEx(DrawingGetTableEx(d, 0), "$FILLMODE", &fill);
  char title[64] = "";
  DrawingGetTitle(d, title, sizeof title);
  out << "fill " << fill << " title " << title << "\n";
  return out.str();
}

}  // namespace fileiotest
