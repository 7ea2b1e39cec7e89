// drawbase blocks: the blocks of a drawing file, the inserts that place them and its external
// references, resolved or missing.
#include "command.h"
#include "drawing_files.h"

#include <drawbase/block.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/matrix.h>
#include <drawbase/table.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

const char kHelp[] =
    "Usage: drawbase blocks FILE [--xref NAME=PATH ...] [--json]\n\n"
    "Reads the drawing FILE through the installed file filters (by its extension) and lists\n"
    "its blocks (identifier, name, graphics inside, inserts that place it), the inserts of\n"
    "model and paper space (block, origin, flags; an insert of a block that does not exist is\n"
    "shown as missing) and its external references: each is loaded on demand and shown as\n"
    "resolved (with the graphics of the referenced drawing), missing (the file cannot be read)\n"
    "or cut (a reference back to a drawing being loaded, or nested too deep: it gets an empty\n"
    "placeholder). Relative reference paths are taken from the folder of FILE.\n\n"
    "Options:\n"
    "  --xref NAME=PATH  add an external reference NAME to PATH (with an insert at the origin)\n"
    "                    before listing; may be given several times\n"
    "  --json            print one JSON object instead of the table\n\n"
    "Example:\n"
    "  drawbase demo --save plan.dbd && drawbase blocks plan.dbd --xref Site=site.dbd\n";

using cli::Utf16;
using cli::Utf8;

// Reads the name into a buffer that starts empty and is capped at 2048 bytes. An identifier the
// table does not fill gives back an empty string, as the caller cannot tell it apart from a
// nameless entry.
std::string EntryName(HTABLE t, uint32_t id) {
  char name[2048] = "";
  TableEntryGetName(t, id, name, sizeof name);
  return name;
}

// Counts only the direct children of g that match DB_GRF_NORMAL, not their descendants. It is used
// for a block's own graphics and for the model root of a referenced drawing.
int Children(GraphicStruct* g) {
  int n = 0;
  DB_UINT_PTR pos = 0;
  for (GraphicStruct* c = GraphicFirst(g, &pos, 0, DB_GRF_NORMAL); c; c = GraphicNext(g, &pos, 0, DB_GRF_NORMAL)) ++n;
  return n;
}

// One row per insert found in model or paper space. When missing is set, the insert's block has no
// graphic and name stays empty.
struct InsertRow {
  std::string space;
  uint32_t block;
  std::string name;
  double origin[3];
  unsigned flags;
  bool missing;
};

// Context handed to CollectInsert through GraphicWalk's data pointer. rows and uses point at Run's
// locals, so the model walk and the paper walk add to one list and one count map.
struct Walk {
  HTABLE blocks;
  std::string space;
  std::vector<InsertRow>* rows;
  std::map<uint32_t, int>* uses;
};

// Returns 1 for every graphic, inserts or not, and records only inserts.
int CollectInsert(GraphicStruct* g, void* data) {
  auto* w = static_cast<Walk*>(data);
  if (GraphicGetType(g) != DB_GRF_TYPE_INSERT) return 1;
  // The origin starts at zero and stays so when the insert gives no matrix. missing is decided by
  // the block graphic alone, not by the identifier.
  InsertRow r{w->space, InsertGetBlockID(g), {}, {0, 0, 0}, InsertGetFlags(g), InsertGetBlockGraphic(g) == nullptr};
  r.name = r.missing ? std::string() : EntryName(w->blocks, r.block);
  // The origin is read from elements 12, 13 and 14 of the matrix. The matrix is handed back by the
  // call and disposed here once those three values are copied.
  if (MatrixStruct* m = InsertGetMatrix(g, nullptr)) {
    for (int k = 0; k < 3; ++k) r.origin[k] = m->m[12 + k];
    MatrixDispose(&m);
  }
  // Counted by block identifier even for a missing block. Only identifiers that exist in the block
  // table are printed with their counts later.
  ++(*w->uses)[r.block];
  w->rows->push_back(r);
  return 1;
}

// Returns an empty string on success and a message otherwise. The argument is split at the first
// '=', so "A=b=c" gives name A and path "b=c". "=x", "x=" and "x" are all rejected.
std::string AddReference(DrawingStruct* d, const std::string& argument) {
  std::size_t eq = argument.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == argument.size()) return "--xref needs NAME=PATH";
  std::string name = argument.substr(0, eq), path = argument.substr(eq + 1);
  HTABLE t = BlocksFromDrawing(d);
  // Uniqueness is checked before anything is created, so a duplicate name leaves the drawing
  // unchanged.
  if (!dbCheckXrefNameIsUnique(d, name.c_str())) return "an external reference \"" + name + "\" exists already";
  GraphicStruct* b = GraphicNewEx(d, 0, DB_GRF_TYPE_BLOCK, nullptr, 1);
  if (!b) return "out of memory";
  // The path is stored exactly as given. A relative one is resolved later against the drawing path
  // that Run sets before calling here.
  GraphicBlockSetFlags(b, DB_BLOCK_XREF);
  GraphicBlockSetXRefPath(b, Utf16(path).c_str());
  // An identifier of 0 means the block was not added, and the block graphic is then disposed here.
  uint32_t id = dbBlocksAddBlock(t, name.c_str(), b);
  if (!id) {
    GraphicDispose(&b);
    return "the block \"" + name + "\" could not be added";
  }
  // The insert is given no matrix and is placed in the model root, so the walk in Run lists it as
  // a model insert.
  GraphicStruct* insert = GraphicNewEx(d, 0, DB_GRF_TYPE_INSERT, nullptr, 1);
  if (!insert || !InsertSetData(insert, t, id, nullptr) || !GraphicAdd(DrawingGetModelRoot(d), insert)) {
    if (insert) GraphicDispose(&insert);
    return "the insert of \"" + name + "\" could not be added";
  }
  return {};
}

// The steps must run in this order: the file is opened, its absolute path is set, references are
// added, inserts are gathered, the blocks are read (which loads each reference), and then
// everything is printed.
int Run(const std::vector<std::string>& args) {
  std::string file;
  std::vector<std::string> refs;
  bool json = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") {
      json = true;
    } else if (a == "--xref") {
      // --xref takes the next argument whatever it looks like, even one starting with '-'.
      if (i + 1 >= args.size()) return cli::UsageError("blocks: --xref needs NAME=PATH");
      refs.push_back(args[++i]);
    } else if (!a.empty() && a[0] == '-') {
      return cli::UsageError("blocks: unknown option " + a);
    } else if (file.empty()) {
      file = a;
    } else {
      return cli::UsageError("blocks: one drawing file at a time");
    }
  }
  if (file.empty()) return cli::UsageError("blocks: which drawing file? (drawbase blocks --help)");
  cli::FileSession session;
  DrawingStruct* d = session.NewDrawing();
  if (!d) return cli::Failure("blocks: the application could not be started");
  std::string error = cli::OpenFile(session, d, file);
  if (!error.empty()) return cli::Failure("blocks: " + error);
  // Relative references are taken from the file's folder.
  std::error_code ec;
  // lexically_normal drops "." and ".." segments, so "./a/../plan.dbd" becomes plan.dbd under the
  // working folder. The path is set before AddReference and BlockUpdate, which resolve reference
  // paths.
  std::string absolute = std::filesystem::absolute(file, ec).lexically_normal().string();
  DrawingSetPathName_w(d, Utf16(absolute).c_str());
  // The first bad reference ends the command with a usage error. Nothing is listed for it.
  for (const std::string& r : refs) {
    std::string problem = AddReference(d, r);
    if (!problem.empty()) return cli::UsageError("blocks: " + problem);
  }

  HTABLE t = BlocksFromDrawing(d);
  std::vector<InsertRow> inserts;
  std::map<uint32_t, int> uses;
  Walk model{t, "model", &inserts, &uses};
  GraphicWalk(DrawingGetModelRoot(d), &CollectInsert, 1, DB_GRF_MASK_ALL, &model);
  Walk paper{t, "paper", &inserts, &uses};
  // Paper space is walked only when its root differs from the model root, so no insert is counted
  // twice.
  if (DrawingGetPaperRoot(d) != DrawingGetModelRoot(d))
    GraphicWalk(DrawingGetPaperRoot(d), &CollectInsert, 1, DB_GRF_MASK_ALL, &paper);

  struct BlockRow {
    uint32_t id;
    std::string name;
    int graphics;
    bool xref;
    std::string path;
    std::string state;
    int referenced;
  };
  std::vector<BlockRow> blocks;
  DWORD cursor = 0;
  // TableEntryFirst and TableEntryNext advance cursor, and an identifier of 0 ends the loop.
  for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor)) {
    GraphicStruct* g = BlockGetGraphic(t, id);
    // A block without a graphic is listed with 0 graphics.
    BlockRow b{id, EntryName(t, id), g ? Children(g) : 0, false, {}, {}, 0};
    if (g && (GraphicBlockGetFlags(g) & DB_BLOCK_XREF)) {
      b.xref = true;
      // The buffer has one extra element for the terminator, which is cut off afterwards. A path
      // of length 8, such as "site.dbd", gets a buffer of 9 and is resized back to 8.
      std::u16string p(std::size_t(GraphicBlockGetXRefPathLength(g)) + 1, u'\0');
      GraphicBlockGetXRefPath(g, p.data(), int32_t(p.size()));
      p.resize(p.size() - 1);
      b.path = Utf8(p);
      // The state is chosen as follows. A loaded drawing means "resolved". No drawing, but
      // BlockUpdate returned 1, means "cut". Anything else means "missing". The block's graphics
      // are counted again after the update, so the count shows what the update left in the block.
      bool updated = BlockUpdate(g) == 1;
      DrawingStruct* x = dbBlockGetXrefDrawing(t, id, 0);
      b.state = x ? "resolved" : updated ? "cut" : "missing";
      b.referenced = x ? Children(DrawingGetModelRoot(x)) : 0;
      b.graphics = Children(g);
    }
    blocks.push_back(b);
  }

  if (json) {
    // File, block and insert names go through cli::Json. The state and space words are fixed
    // texts, so they are printed between plain quotes.
    std::printf("{\"file\": %s, \"blocks\": [", cli::Json(file).c_str());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const BlockRow& b = blocks[i];
      std::printf("%s{\"id\": %u, \"name\": %s, \"graphics\": %d, \"inserts\": %d", i ? ", " : "", b.id,
                  cli::Json(b.name).c_str(), b.graphics, uses.count(b.id) ? uses[b.id] : 0);
      if (b.xref)
        std::printf(", \"xref\": {\"path\": %s, \"state\": \"%s\", \"graphics\": %d}", cli::Json(b.path).c_str(),
                    b.state.c_str(), b.referenced);
      std::printf("}");
    }
    std::printf("], \"inserts\": [");
    for (std::size_t i = 0; i < inserts.size(); ++i) {
      const InsertRow& r = inserts[i];
      std::printf("%s{\"space\": \"%s\", \"block\": %u, \"name\": %s, \"missing\": %s, \"origin\": [%g, %g, %g], "
                  "\"flags\": %u}",
                  i ? ", " : "", r.space.c_str(), r.block, cli::Json(r.name).c_str(), r.missing ? "true" : "false",
                  r.origin[0], r.origin[1], r.origin[2], r.flags);
    }
    std::printf("]}\n");
    return cli::kOk;
  }
  std::printf("file \"%s\": %zu blocks, %zu inserts\n", file.c_str(), blocks.size(), inserts.size());
  std::printf("blocks (ID, graphics, inserts, name):\n");
  for (const BlockRow& b : blocks)
    std::printf("%6u  %8d  %7d  %s\n", b.id, b.graphics, uses.count(b.id) ? uses[b.id] : 0, b.name.c_str());
  std::printf("inserts (space, block, origin, flags):\n");
  for (const InsertRow& r : inserts)
    std::printf("  %-5s  %6u %-16s  %g,%g,%g  0x%04X\n", r.space.c_str(), r.block,
                r.missing ? "(missing block)" : r.name.c_str(), r.origin[0], r.origin[1], r.origin[2], r.flags);
  std::printf("external references (name, state, graphics, path):\n");
  for (const BlockRow& b : blocks)
    if (b.xref)
      std::printf("  %-16s %-8s %6d  %s\n", b.name.c_str(), b.state.c_str(), b.referenced,
                  b.path.c_str());
  return cli::kOk;
}

}  // namespace

DRAWBASE_COMMAND("blocks", "the blocks, inserts and external references of a drawing file", kHelp, &Run);
