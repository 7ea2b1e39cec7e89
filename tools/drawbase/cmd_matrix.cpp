// drawbase matrix TERM... [--invert] [--point X Y Z]: composes a transformation from terms
// given on the command line, prints it with its properties, and optionally its inverse and the
// image of a point.
#include "command.h"

#include <drawbase/foundation.h>
#include <drawbase/matrix.h>
#include <drawbase/vertex.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Owns one matrix and disposes it when the handle leaves scope, so every early return in Run
// releases `result`, each `term` and `inverse`. A null pointer here stands for the identity, which
// is how Finite and Print treat it.
struct MatrixHandle {
  MatrixStruct* m = nullptr;
  ~MatrixHandle() { MatrixDispose(&m); }
};

// True when every element is finite (a null matrix is the identity).
bool Finite(const MatrixStruct* m) {
  // A null matrix is skipped entirely, so an identity result passes the finiteness check without
  // any element being read.
  if (m)
    for (double e : m->m)
      if (!std::isfinite(e)) return false;
  return true;
}

void Print(const char* title, const MatrixStruct* m) {
  std::printf("%s\n", title);
  // Elements are stored row by row, so row r, column c is m[4 * r + c]. For example, row 3, column
  // 0 is m[12]. A null matrix prints 1 on the diagonal and 0 elsewhere.
  for (int r = 0; r < 4; ++r) {
    std::printf(" ");
    for (int c = 0; c < 4; ++c) std::printf(" %14.10g", m ? m->m[4 * r + c] : (r == c ? 1.0 : 0.0));
    std::printf("\n");
  }
}

int Run(const std::vector<std::string>& args) {
  MatrixHandle result;
  bool invert = false, has_point = false;
  VertexStruct point{};
  // `i` is shared with the lambda below and with the parsing loop. TakeNumbers gets its address,
  // so a successful read can move the loop past the numbers it consumed.
  size_t i = 0;
  // Reads `count` numbers after the word at args[i].
  auto numbers = [&](size_t count, double* out) { return cli::TakeNumbers(args, &i, count, out); };
  for (i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    double v[16];
    // Declared inside the loop so that each term's matrix is disposed at the end of its own
    // iteration. This also holds on `continue` and on a usage-error return.
    MatrixHandle term;
    if (word == "--invert") {
      invert = true;
      continue;
    } else if (word == "--point") {
      if (!numbers(3, v)) return cli::UsageError("--point needs X Y Z");
      point.x = v[0], point.y = v[1], point.z = v[2];
      has_point = true;
      continue;
    } else if (word == "move") {
      if (!numbers(3, v)) return cli::UsageError("move needs X Y Z");
      VertexStruct d{};
      d.x = v[0], d.y = v[1], d.z = v[2];
      term.m = MatrixOffsetEx(nullptr, &d);
    } else if (word == "scale") {
      VertexStruct s{};
      // Three numbers are tried before one. So `scale 2 3 4` scales per axis, while `scale 2`
      // followed by another term falls back to a uniform factor of 2.
      if (numbers(3, v)) {
        s.x = v[0], s.y = v[1], s.z = v[2];
      } else if (numbers(1, v)) {
        s.x = s.y = s.z = v[0];
      } else {
        return cli::UsageError("scale needs S or SX SY SZ");
      }
      term.m = MatrixScaleEx(nullptr, &s, nullptr);
    } else if (word == "rotx" || word == "roty" || word == "rotz") {
      if (!numbers(1, v)) return cli::UsageError(word + " needs an angle in degrees");
      // word[3] is the last letter of "rotx", "roty" or "rotz" and selects the axis. Degrees
      // become radians here: 90 * pi / 180 is about 1.5708.
      term.m = MatrixRotateEx(nullptr, word[3], v[0] * std::numbers::pi / 180, nullptr);
    } else if (word == "matrix") {
      if (!numbers(16, v)) return cli::UsageError("matrix needs 16 numbers, row by row");
      term.m = MatrixNewEx();
      // If MatrixNewEx fails, `term.m` stays null and the check below reports it as out of memory.
      if (term.m)
        for (int k = 0; k < 16; ++k) term.m->m[k] = v[k];
    } else {
      return cli::UsageError("unknown term '" + word + "' (see 'drawbase matrix --help')");
    }
    // Folds the term into `result`, which starts null (the identity). Per the usage text, each
    // term is applied after the ones before it. A null term and a failed multiply give the same
    // message.
    if (!term.m || !MatrixMultiplyLeft(term.m, &result.m)) return cli::Failure("out of memory");
  }

  // Everything is computed before anything is printed: a result that overflowed (an element,
  // the determinant, the image of the point, the inverse) fails the command instead of
  // printing "inf" or "nan".
  if (!Finite(result.m)) return cli::Failure("the matrix is out of range: an element is not finite");
  // Determinant and scale are taken before anything is printed, so a non-finite value can still
  // end the command with no output.
  const double determinant = MatrixDeterminant(result.m);
  const double scale = MatrixGetScale(result.m);
  if (!std::isfinite(determinant) || !std::isfinite(scale))
    return cli::Failure("the matrix is out of range: its determinant or scale is not finite");
  // A copy is transformed so the original point can be printed beside its image.
  VertexStruct image = point;
  if (has_point) {
    VertexTransform(&image, result.m);
    if (!std::isfinite(image.x) || !std::isfinite(image.y) || !std::isfinite(image.z))
      return cli::Failure("the image of the point is out of range: not finite");
  }
  MatrixHandle inverse;
  bool singular = false;
  if (invert) {
    // DBAPIResult is called once before MatrixInvert and again after it. The second value decides
    // whether a null inverse means a singular matrix or an allocation failure.
    DBAPIResult(1);
    inverse.m = MatrixInvert(result.m);
    // When `result.m` is null the matrix is the identity, so a null inverse is not an error here.
    // It passes the Finite check and prints as the identity.
    if (!inverse.m && result.m) {
      if (DBAPIResult(1) != DB_RESULT_SINGULAR_MATRIX) return cli::Failure("out of memory");
      singular = true;
    } else if (!Finite(inverse.m)) {
      return cli::Failure("the inverse is out of range: an element is not finite");
    }
  }

  Print("matrix", result.m);
  std::printf("determinant %.10g, xy scale %.10g, orthonormal %s, identity %s\n", determinant, scale,
              MatrixIsOrtho(result.m) ? "yes" : "no", MatrixIsIdentity(result.m) ? "yes" : "no");
  if (has_point)
    std::printf("point (%.10g, %.10g, %.10g) -> (%.10g, %.10g, %.10g)\n", point.x, point.y, point.z, image.x,
                image.y, image.z);
  // A singular matrix still prints the matrix, its properties and the point's image before
  // failing. Only the inverse is left out.
  if (singular) return cli::Failure("the matrix is singular: no inverse");
  if (invert) Print("inverse", inverse.m);
  return cli::kOk;
}

}  // namespace

// Registers the command name, its one-line summary, the help text and Run as the entry point.
DRAWBASE_COMMAND("matrix", "compose, inspect and invert a transformation matrix",
                 "Usage: drawbase matrix [TERM...] [--point X Y Z] [--invert]\n\n"
                 "Composes the terms from left to right (each is applied after the ones before it)\n"
                 "and prints the 4x4 matrix row by row (rows 0-2: images of the axes, row 3: the\n"
                 "translation; points are row vectors, p' = p * M) with its determinant, xy scale\n"
                 "and whether it is orthonormal or the identity. No terms: the identity.\n\n"
                 "Terms:\n"
                 "  move X Y Z          translation\n"
                 "  scale S             uniform scaling about the origin\n"
                 "  scale SX SY SZ      scaling per axis\n"
                 "  rotx A, roty A, rotz A\n"
                 "                      rotation by A degrees about the axis through the origin\n"
                 "  matrix M0 ... M15   16 elements row by row\n\n"
                 "Options:\n"
                 "  --point X Y Z       also print the image of the point\n"
                 "  --invert            also print the inverse\n\n"
                 "Exit codes: 0 printed, 1 the matrix is singular (--invert), a result is not\n"
                 "finite (an element, the determinant, the point's image or the inverse\n"
                 "overflowed; nothing is printed then) or out of memory, 2 bad usage.\n",
                 &Run);
