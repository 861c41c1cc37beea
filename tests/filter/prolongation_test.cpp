/*
 * Exercises the coarsening path of Prolongation on small grids: Label fills a list of coarse
 * nodes, CreateProlongation turns matrix and list into interpolation rows, CreateRestriction may
 * build a separate restriction, and RestrictMatrix sums the coarse matrix. Later steps take the
 * list that Label filled, so the calls keep this order, and a nonzero return means that a step
 * failed. Without CreateProlongation the transfers run matrix-free. Coarse matrices are compared
 * with a dense triple product or with a plain loop over the fine rows. Grid nodes, columns and row
 * positions count from 1, the dense copies from 0.
 */
#include "filter/prolongation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "tests/filter/model_problem.h"

namespace {

Array<int> Dims(std::vector<int> d) {
  Array<int> a(static_cast<int>(d.size()));
  for (size_t i = 0; i < d.size(); ++i) a[static_cast<int>(i) + 1] = d[i];
  return a;
}

// Keeps list order, so comparing with an expected vector checks the order of the coarse nodes as
// well as their numbers.
std::vector<int> Items(const List<int>& l) {
  std::vector<int> out;
  for (const List<int>::Node* n = l.head; n != nullptr; n = n->next) out.push_back(n->value);
  return out;
}

// A diagonal-only matrix of the given shape.
SparseMatrix<float> Diagonal(const Array<int>& dims) {
  SparseMatrix<float> A(dims);
  for (int i = 1; i <= A.total; ++i) A.Insert(i, i, 1.0f);
  return A;
}

// The two bounds checks leave the end rows with a single neighbour: for n = 3 the rows are (2, -1,
// 0), (-1, 2, -1) and (0, -1, 2).
SparseMatrix<float> Tridiagonal(int n) {
  std::vector<float> a(n * n, 0.0f);
  for (int i = 0; i < n; ++i) {
    a[i * n + i] = 2.0f;
    if (i > 0) a[i * n + i - 1] = -1.0f;
    if (i + 1 < n) a[i * n + i + 1] = -1.0f;
  }
  SparseMatrix<float> A;
  DenseToSparse(n, a, A);
  return A;
}

// M^T A P in double from dense copies.
std::vector<double> Triple(const SparseMatrix<float>& M, const SparseMatrix<float>& A,
                           const SparseMatrix<float>& P, int nc) {
  const int n = A.total;
  const std::vector<double> m = Dense(M, nc), a = Dense(A, n), p = Dense(P, nc);
  std::vector<double> ap(static_cast<size_t>(n) * nc, 0.0), out(static_cast<size_t>(nc) * nc, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (a[i * n + j] != 0.0)
        for (int J = 0; J < nc; ++J) ap[i * nc + J] += a[i * n + j] * p[j * nc + J];
  for (int i = 0; i < n; ++i)
    for (int I = 0; I < nc; ++I)
      if (m[i * nc + I] != 0.0)
        for (int J = 0; J < nc; ++J) out[I * nc + J] += m[i * nc + I] * ap[i * nc + J];
  return out;
}

void ExpectNear(const std::vector<double>& a, const std::vector<double>& b, double tol) {
  // The sizes must agree before the loop indexes b by the length of a. A failed ASSERT leaves only
  // this helper; the calling test is marked failed but runs on.
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); ++k) ASSERT_NEAR(a[k], b[k], tol) << "at " << k;
}

// A node is kept when each of its coordinates is odd or the last of its dimension. Size 6
// therefore keeps 1, 3, 5 and 6, and the 2x3 grid keeps x in {1, 2} and y in {1, 3}, which are
// nodes 1, 2, 5 and 6 with x running fastest.
TEST(Labelling, RegularKeepsOddAndLastCoordinates) {
  struct Case {
    const char* name;
    std::vector<int> dims;
    std::vector<int> first;
    int count;
  };
  const Case kCases[] = {
      {"5x5x5", {5, 5, 5}, {1, 3, 5, 11, 13, 15, 21}, 27},
      {"6", {6}, {1, 3, 5, 6}, 4},
      {"2x3", {2, 3}, {1, 2, 5, 6}, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SparseMatrix<float> A = Diagonal(Dims(c.dims));
    Prolongation<float> P;
    List<int> coarse;
    // LabelRegular is called directly because Label turns down even sizes such as the 6 of a 5x6x5
    // grid; the labelling itself copes by keeping the last node.
    EXPECT_EQ(P.LabelRegular(A, coarse), 0);
    const std::vector<int> got = Items(coarse);
    EXPECT_EQ(static_cast<int>(got.size()), c.count);
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + c.first.size()), c.first);
  }
}

// Only dimensions of the largest size are halved: 9 becomes 5 while both 5s stay whole, so 5 * 5 *
// 5 = 125 nodes are coarse. The flags in coarsen record the choice per dimension.
TEST(Labelling, GeometricHalvesOnlyTheLargestDimensions) {
  SparseMatrix<float> A = Diagonal(Dims({9, 5, 5}));
  Prolongation<float> P;
  P.labellingType = LABEL_GEOMETRIC;
  List<int> coarse;
  EXPECT_EQ(P.Label(A, coarse), 0);
  EXPECT_EQ(coarse.Length(), 125);
  EXPECT_TRUE(P.coarsen[1]);
  EXPECT_FALSE(P.coarsen[2]);
  EXPECT_FALSE(P.coarsen[3]);

  // Dimensions that tie for largest are both halved. Size 4 keeps 1, 3 and 4, so the kept lines y
  // = 1, 3, 4 start at nodes 1, 9 and 13. The direct call bypasses the size check in Label.
  SparseMatrix<float> B = Diagonal(Dims({4, 4}));
  List<int> both;
  P.LabelGeometric(B, both);
  EXPECT_EQ(Items(both), (std::vector<int>{1, 3, 4, 9, 11, 12, 13, 15, 16}));
}

TEST(Labelling, RejectsUnknownTypesAndGridsTheCoarseningCannotTake) {
  struct Case {
    const char* name;
    int type;
    std::vector<int> dims;
    int expected;
    const char* message;
  };
  // An even size is refused only where it would be halved: 6 fails in 5x6x5 under regular
  // labelling but passes in 9x6x6 under geometric labelling, where just the 9 is halved. Size 2
  // passes because it is kept whole.
  const Case kCases[] = {
      {"unknown type", 3, {5, 5}, 1, "Prolongation: Unknown labelling type!\n"},
      {"regular, even size", 1, {5, 6, 5}, 1, "cannot be coarsened"},
      {"regular, size 2 kept whole", 1, {5, 2, 5}, 0, ""},
      {"geometric, even largest size", 2, {10, 5, 5}, 1, "cannot be coarsened"},
      {"geometric, even size not halved", 2, {9, 6, 6}, 0, ""},
      {"Ruge-Stueben takes any size", 0, {6, 6}, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SparseMatrix<float> A = Diagonal(Dims(c.dims));
    Prolongation<float> P;
    P.labellingType = static_cast<LabellingTypes>(c.type);
    List<int> coarse;
    testing::internal::CaptureStdout();
    EXPECT_EQ(P.Label(A, coarse), c.expected);
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.expected != 0) {
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
      EXPECT_EQ(coarse.Length(), 0);
    } else {
      EXPECT_GT(coarse.Length(), 0);
    }
  }
}

// With 2 and 4 coarse, each remaining node (1, 3, 5) has a coarse neighbour to interpolate from,
// and no two coarse nodes are adjacent.
TEST(Labelling, RugeStuebenOnTridiagonalTakesTheSecondAndFourthNode) {
  SparseMatrix<float> A = Tridiagonal(5);
  Prolongation<float> P;
  P.labellingType = LABEL_RUGE_STUEBEN;
  P.threshold = 0.5;
  List<int> coarse;
  EXPECT_EQ(P.Label(A, coarse), 0);
  EXPECT_EQ(Items(coarse), (std::vector<int>{2, 4}));
}

// Every node of a 27-point grid ends coarse or fine, no weight overflows
// the priority table, and the coarse rows hold the whole product.
TEST(Labelling, RugeStuebenHierarchyOnA27PointGridFitsItsTables) {
  SparseMatrix<float> A;
  ModelProblem(7, 7, 7, 2.0f, A);
  Prolongation<float> P;
  P.labellingType = LABEL_RUGE_STUEBEN;
  P.threshold = 0.25;
  List<int> coarse;
  // Stdout stays captured across both levels, so no ASSERT may return in between and leave the
  // capture open. The results are chained instead: a step runs only after a zero and passes 1 on
  // otherwise, so restricted2 reports a failure of any earlier step.
  testing::internal::CaptureStdout();
  const int labelled = P.Label(A, coarse);
  const int prolonged = labelled == 0 ? P.CreateProlongation(A, coarse) : 1;
  SparseMatrix<float> Ac;
  const int restricted = prolonged == 0 ? P.RestrictMatrix(A, coarse, Ac) : 1;
  // The next level is one-dimensional with wide rows: label it too.
  Prolongation<float> P2;
  P2.labellingType = LABEL_RUGE_STUEBEN;
  P2.threshold = 0.25;
  List<int> coarse2;
  const int labelled2 = restricted == 0 ? P2.Label(Ac, coarse2) : 1;
  const int prolonged2 = labelled2 == 0 ? P2.CreateProlongation(Ac, coarse2) : 1;
  SparseMatrix<float> Acc;
  const int restricted2 = prolonged2 == 0 ? P2.RestrictMatrix(Ac, coarse2, Acc) : 1;
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(restricted2, 0) << out;
  // The priority table names InsertSorted in the message it prints on a refusal, so the absence of
  // that word shows that no weight or node number fell outside the table.
  EXPECT_EQ(out.find("InsertSorted"), std::string::npos) << out;
  const int nc = coarse.Length();
  EXPECT_GT(nc, 1);
  EXPECT_LT(nc, A.total);
  EXPECT_EQ(Ac.ndims, 1);
  EXPECT_EQ(Ac.total, nc);
  int widest = 0;
  for (int i = 1; i <= Ac.total; ++i) widest = std::max(widest, Ac.data[i].count);
  // A one-dimensional matrix gets rows of width 3 by default; a wider row shows that the coarse
  // matrix found room for its real couplings.
  EXPECT_GT(widest, 3);
  ExpectNear(Dense(Ac, nc), Triple(P.prolongation, A, P.prolongation, nc), 1e-3);
  ExpectNear(Dense(Acc, coarse2.Length()),
             Triple(P2.prolongation, Ac, P2.prolongation, coarse2.Length()), 1e-3);
}

TEST(Transfer, MatrixDependentWeightsOnA5CubedGrid) {
  SparseMatrix<float> A;
  ModelProblem(5, 5, 5, 2.0f, A);
  Prolongation<float> P;
  P.labellingType = LABEL_REGULAR;
  List<int> coarse;
  ASSERT_EQ(P.Label(A, coarse), 0);
  ASSERT_EQ(P.CreateProlongation(A, coarse), 0);
  EXPECT_EQ(P.prolongation.total, 125);
  EXPECT_EQ(P.prolongation.largestColumn, 27);
  struct Case {
    const char* name;
    int x, y, z;
    int entries;
  };
  // An even coordinate lies between two coarse ones and doubles the number of coarse nodes
  // interpolated from, hence 1, 2, 4 and 8 entries.
  const Case kCases[] = {
      {"coarse node", 3, 3, 1, 1},
      {"one even", 2, 3, 5, 2},
      {"two even", 2, 4, 3, 4},
      {"three even", 2, 2, 2, 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Turns 1-based coordinates into a node number: (2, 2, 2) gives 2 + 5 * (1 + 5 * 1) = 32.
    const int i = c.x + 5 * (c.y - 1 + 5 * (c.z - 1));
    const Line<float>& row = P.prolongation.data[i];
    ASSERT_EQ(row.count, c.entries);
    float sum = 0.0f;
    for (int k = 1; k <= row.count; ++k) sum += row.values[k];
    // Weights that sum to 1 carry a constant coarse vector to the same constant on the fine grid.
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    // All couplings are equal here, so the weights are too.
    for (int k = 1; k <= row.count; ++k) EXPECT_NEAR(row.values[k], 1.0f / c.entries, 1e-6f);
  }
}

TEST(Transfer, BilinearWeightsHalveWithEveryEvenCoordinate) {
  SparseMatrix<float> A;
  ModelProblem(5, 5, 5, 2.0f, A);
  Prolongation<float> P;
  P.labellingType = LABEL_REGULAR;
  P.interpolationType = INTERPOLATION_BILINEAR;
  List<int> coarse;
  ASSERT_EQ(P.Label(A, coarse), 0);
  ASSERT_EQ(P.CreateProlongation(A, coarse), 0);
  const float kExpected[] = {1.0f, 0.5f, 0.25f, 0.125f};
  const int kNodes[][3] = {{1, 1, 1}, {2, 1, 1}, {2, 2, 1}, {2, 2, 2}};
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    const int i = kNodes[c][0] + 5 * (kNodes[c][1] - 1 + 5 * (kNodes[c][2] - 1));
    const Line<float>& row = P.prolongation.data[i];
    // Node c has c even coordinates, so it gets 2^c entries of weight 1 / 2^c, which again sum to
    // 1.
    ASSERT_EQ(row.count, 1 << c);
    for (int k = 1; k <= row.count; ++k) EXPECT_FLOAT_EQ(row.values[k], kExpected[c]);
  }
}

TEST(Transfer, GalerkinCoarseMatrixKeepsTheGridAndEqualsTheTripleProduct) {
  struct Case {
    const char* name;
    LabellingTypes labelling;
    std::vector<int> fine;
    std::vector<int> coarse;
    int widest;  // at least this many entries in some row
  };
  const Case kCases[] = {
      {"regular", LABEL_REGULAR, {5, 5, 5}, {3, 3, 3}, 27},
      // Unhalved dimensions couple three nodes away: rows wider than 27.
      {"geometric", LABEL_GEOMETRIC, {9, 5, 5}, {5, 5, 5}, 28},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SparseMatrix<float> A;
    ModelProblem(c.fine[0], c.fine[1], c.fine[2], 2.0f, A);
    Prolongation<float> P;
    P.labellingType = c.labelling;
    List<int> coarse;
    ASSERT_EQ(P.Label(A, coarse), 0);
    ASSERT_EQ(P.CreateProlongation(A, coarse), 0);
    ASSERT_EQ(P.CreateRestriction(A, coarse), 0);
    // The flag separateRestriction is not set here, so CreateRestriction succeeds without building
    // anything and RestrictMatrix uses P on both sides.
    EXPECT_EQ(P.restrictionBuilt, 0);
    EXPECT_EQ(P.restriction.total, 0);
    SparseMatrix<float> Ac;
    ASSERT_EQ(P.RestrictMatrix(A, coarse, Ac), 0);
    ASSERT_EQ(Ac.ndims, 3);
    EXPECT_EQ(Ac.dims[1], c.coarse[0]);
    EXPECT_EQ(Ac.dims[2], c.coarse[1]);
    EXPECT_EQ(Ac.dims[3], c.coarse[2]);
    int widest = 0;
    for (int I = 1; I <= Ac.total; ++I) {
      widest = std::max(widest, Ac.data[I].count);
      // The diagonal has to sit in position 1 of every coarse row, where a Gauss-Seidel update
      // looks for its divisor.
      EXPECT_EQ(Ac.data[I].columns[1], I);
    }
    // On the 3x3x3 coarse grid the centre node couples to all 27 nodes, so this width is exact.
    if (c.labelling == LABEL_REGULAR) {
      EXPECT_EQ(widest, c.widest);
    } else {
      EXPECT_GE(widest, c.widest);
    }
    const int nc = coarse.Length();
    ExpectNear(Dense(Ac, nc), Triple(P.prolongation, A, P.prolongation, nc), 1e-4);
  }
}

// A 27-point matrix of uneven negative couplings, each row written in a
// scrambled order with the diagonal somewhere in between.
SparseMatrix<float> ScrambledStencil(const Array<int>& dims) {
  SparseMatrix<float> A(dims);
  // The fixed seed and wrapping unsigned arithmetic give the same matrix on every run; next yields
  // multiples of 0.001 from 0 to 0.999.
  unsigned seed = 12345u;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) % 1000u) / 1000.0f;
  };
  // Positions have three coordinates here, so dims must have three sizes. The do loop handles the
  // first position before NextPosition advances to another.
  Array<int> p(3);
  A.InitPosition(p);
  do {
    std::vector<std::pair<int, float> > row;
    float sum = 0.0f;
    for (int o = 0; o < 27; ++o) {
      Array<int> q(3);
      bool inside = true;
      // The base-3 digits of o, less 1, are the offsets in the three directions: o = 5 has digits
      // 2, 1, 0 and gives 1, 0, -1. For o = 13 all offsets are 0, the node itself, which is
      // skipped because its value depends on the finished sum.
      for (int k = 1, m = o; k <= 3; ++k, m /= 3) {
        q[k] = p[k] + m % 3 - 1;
        inside = inside && q[k] >= 1 && q[k] <= dims[k];
      }
      if (!inside || o == 13) continue;
      const float w = -(0.05f + next());
      row.push_back({A.Index(q), w});
      // Subtracting the negative couplings collects their absolute sum, so the diagonal 0.3 + sum
      // exceeds it and the row is strictly diagonally dominant.
      sum -= w;
    }
    row.insert(row.begin() + static_cast<long>(next() * row.size()), {A.Index(p), 0.3f + sum});
    for (size_t k = 0; k < row.size(); ++k) {
      const size_t at = (k * 7) % row.size();  // a fixed shuffle of the positions
      std::swap(row[k], row[at]);
    }
    for (const auto& e : row) A.Add(A.Index(p), e.first, e.second);
  } while (A.NextPosition(p));
  return A;
}

// The coarse matrix is summed as the fine-row loop sums it: for every fine
// row, entry of A, entry of the middle matrix and entry of P, in that order,
// through Add; when the middle matrix is P itself, the walk over row i of P
// for j = i shares the middle walk's cursor and the middle walk resumes at
// its own column. Every coarse entry must carry the same bits in the same
// position.
TEST(Transfer, GalerkinProductSumsInTheOrderOfTheFineRowLoop) {
  struct Case {
    const char* name;
    LabellingTypes labelling;
    InterpolationTypes interpolation;
    int separate;  // -1: no separate restriction
    std::vector<int> dims;
  };
  const Case kCases[] = {
      {"regular, P^T A P", LABEL_REGULAR, INTERPOLATION_MATRIX_DEPENDENT, -1, {7, 5, 3}},
      {"regular, injection", LABEL_REGULAR, INTERPOLATION_MATRIX_DEPENDENT, RESTRICTION_INJECTION,
       {5, 5, 5}},
      {"geometric, bilinear", LABEL_GEOMETRIC, INTERPOLATION_BILINEAR, -1, {9, 5, 4}},
      {"geometric, copy of P", LABEL_GEOMETRIC, INTERPOLATION_BILINEAR, RESTRICTION_COPY,
       {9, 5, 5}},
      {"Ruge-Stueben", LABEL_RUGE_STUEBEN, INTERPOLATION_MATRIX_DEPENDENT, -1, {6, 5, 4}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SparseMatrix<float> A = ScrambledStencil(Dims(c.dims));
    Prolongation<float> P;
    P.labellingType = c.labelling;
    P.interpolationType = c.interpolation;
    P.threshold = 0.5;
    if (c.separate >= 0) {
      P.separateRestriction = 1;
      P.restrictionType = static_cast<RestrictionTypes>(c.separate);
    }
    List<int> coarse;
    ASSERT_EQ(P.Label(A, coarse), 0);
    ASSERT_EQ(P.CreateProlongation(A, coarse), 0);
    ASSERT_EQ(P.CreateRestriction(A, coarse), 0);
    SparseMatrix<float> Ac;
    ASSERT_EQ(P.RestrictMatrix(A, coarse, Ac), 0);

    SparseMatrix<float>& M = c.separate >= 0 ? P.restriction : P.prolongation;
    const int nc = P.prolongation.largestColumn;
    SparseMatrix<float> L;
    // Add merges repeated columns, so a row of L never needs more than nc entries, one per coarse
    // node.
    L.Reset(Ac.dims, nc);
    for (int i = 1; i <= A.total; ++i) {
      Line<float>& ra = A.data[i];
      for (ra.cursor = 1; ra.cursor <= ra.count; ++ra.cursor) {
        const int j = ra.columns[ra.cursor];
        const float a = ra.values[ra.cursor];
        Line<float>& rm = M.data[i];
        for (rm.cursor = 1; rm.cursor <= rm.count; ++rm.cursor) {
          const int I = rm.columns[rm.cursor];
          const float pm = rm.values[rm.cursor];
          Line<float>& rp = P.prolongation.data[j];
          for (rp.cursor = 1; rp.cursor <= rp.count; ++rp.cursor)
            L.Add(I, rp.columns[rp.cursor], (pm * a) * rp.values[rp.cursor]);
          if (&rp == &rm) {
            rm.cursor = 1;
            while (rm.columns[rm.cursor] != I) ++rm.cursor;
          }
        }
      }
    }
    ASSERT_EQ(Ac.total, L.total);
    EXPECT_EQ(Ac.largestColumn, L.largestColumn);
    for (int I = 1; I <= L.total; ++I) {
      ASSERT_EQ(Ac.data[I].count, L.data[I].count) << "row " << I;
      for (int k = 1; k <= L.data[I].count; ++k) {
        // Positions are compared as well, because the place of a column in its row depends on when
        // the summation first reaches it.
        ASSERT_EQ(Ac.data[I].columns[k], L.data[I].columns[k]) << "row " << I << " position " << k;
        ASSERT_EQ(Ac.data[I].values[k], L.data[I].values[k]) << "row " << I << " position " << k;
      }
    }
  }
}

TEST(Transfer, SeparateRestrictionsGiveTheirProducts) {
  struct Case {
    const char* name;
    RestrictionTypes type;
  };
  const Case kCases[] = {{"injection", RESTRICTION_INJECTION}, {"copy of P", RESTRICTION_COPY}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SparseMatrix<float> A;
    ModelProblem(5, 5, 5, 2.0f, A);
    Prolongation<float> P;
    P.labellingType = LABEL_REGULAR;
    P.separateRestriction = 1;
    P.restrictionType = c.type;
    List<int> coarse;
    ASSERT_EQ(P.Label(A, coarse), 0);
    ASSERT_EQ(P.CreateProlongation(A, coarse), 0);
    ASSERT_EQ(P.CreateRestriction(A, coarse), 0);
    SparseMatrix<float> Ac;
    ASSERT_EQ(P.RestrictMatrix(A, coarse, Ac), 0);
    ExpectNear(Dense(Ac, 27), Triple(P.restriction, A, P.prolongation, 27), 1e-4);
    // A constant restricts to the sum of the weights, for injection the constant.
    MultiVector<float> r = Filled(A.dims, 2.0f);
    MultiVector<float> rc;
    ASSERT_EQ(P.Restrict(A, coarse, rc, r), 0);
    ASSERT_EQ(rc.total, 27);
    // Injection takes single values and so returns 2 exactly. The weights in a column of P need
    // not sum to 1, so the copy of P gets no such check.
    if (c.type == RESTRICTION_INJECTION) {
      for (int k = 1; k <= 27; ++k) EXPECT_EQ(rc[k], 2.0f);
    }
  }
}

TEST(Transfer, MatrixFreeFormsAgreeWithTheMatrixForm) {
  SparseMatrix<float> A;
  ModelProblem(5, 5, 5, 2.0f, A);
  Prolongation<float> P;
  P.labellingType = LABEL_REGULAR;
  List<int> coarse;
  ASSERT_EQ(P.Label(A, coarse), 0);
  SparseMatrix<float> free;
  // The matrix-free results are taken before CreateProlongation, because once P is built the same
  // calls go through its rows and there would be nothing to compare.
  ASSERT_EQ(P.RestrictMatrix(A, coarse, free), 0);  // nothing built: matrix-free
  MultiVector<float> e(27);
  // Values that vary from node to node, here from -1.5 to 2.5, expose a weight applied to the
  // wrong node, which a constant could hide.
  for (int k = 1; k <= 27; ++k) e[k] = static_cast<float>(k % 5) - 1.5f;
  MultiVector<float> fFree, rcFree;
  ASSERT_EQ(P.Prolong(A, coarse, e, fFree), 0);
  MultiVector<float> r = Filled(A.dims, 0.0f);
  for (int k = 1; k <= r.total; ++k) r[k] = static_cast<float>(k % 7);
  ASSERT_EQ(P.Restrict(A, coarse, rcFree, r), 0);

  ASSERT_EQ(P.CreateProlongation(A, coarse), 0);
  SparseMatrix<float> Ac;
  ASSERT_EQ(P.RestrictMatrix(A, coarse, Ac), 0);
  ExpectNear(Dense(free, 27), Dense(Ac, 27), 1e-4);
  MultiVector<float> f, rc;
  ASSERT_EQ(P.Prolong(A, coarse, e, f), 0);
  ASSERT_EQ(P.Restrict(A, coarse, rc, r), 0);
  ASSERT_EQ(f.total, fFree.total);
  for (int k = 1; k <= f.total; ++k) EXPECT_NEAR(f[k], fFree[k], 1e-5f);
  for (int k = 1; k <= 27; ++k) EXPECT_NEAR(rc[k], rcFree[k], 1e-4f);
}

// The matrix-free transfers read the vector they are given at every node of
// its level; one too short is refused as the matrix form refuses it.
TEST(Transfer, MatrixFreeFormsRefuseShortVectors) {
  SparseMatrix<float> A;
  ModelProblem(5, 5, 5, 2.0f, A);
  Prolongation<float> P;
  P.labellingType = LABEL_REGULAR;
  List<int> coarse;
  ASSERT_EQ(P.Label(A, coarse), 0);
  // Each vector is one element short of its level: 26 for 27 coarse nodes and 124 for 125 fine
  // ones.
  MultiVector<float> e = Filled(Dims({26}), 1.0f);
  MultiVector<float> r = Filled(Dims({124}), 1.0f);
  MultiVector<float> f, rc;
  testing::internal::CaptureStdout();
  EXPECT_EQ(P.Prolong(A, coarse, e, f), 1);
  EXPECT_EQ(P.Restrict(A, coarse, rc, r), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Prolongation: coarse vector of 26 elements for 27 nodes!\n"
            "Prolongation: fine vector of 124 elements for 125 nodes!\n");
}

TEST(Transfer, InjectTakesTheCoarsePointValues) {
  SparseMatrix<float> A = Diagonal(Dims({5}));
  Prolongation<float> P;
  List<int> coarse;
  P.LabelRegular(A, coarse);
  MultiVector<float> r(5);
  for (int k = 1; k <= 5; ++k) r[k] = 10.0f * k;
  // Inject writes into a vector the caller has already sized. The coarse nodes are 1, 3 and 5, so
  // rc takes r[1], r[3] and r[5].
  MultiVector<float> rc(3);
  P.Inject(coarse, rc, r);
  EXPECT_EQ(rc[1], 10.0f);
  EXPECT_EQ(rc[2], 30.0f);
  EXPECT_EQ(rc[3], 50.0f);
  MultiVector<float> small(2);
  testing::internal::CaptureStdout();
  P.Inject(coarse, small, r);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Inject"), std::string::npos);
}

// Nodes 1 and 3 are coarse. Row 2 holds only its diagonal, so node 2 has no coupling from which
// weights could be formed, and CreateProlongation has to return 1.
TEST(Transfer, NodeWithoutCoarseCouplingsIsAnError) {
  SparseMatrix<float> A = Diagonal(Dims({3}));
  Prolongation<float> P;
  P.labellingType = LABEL_REGULAR;
  List<int> coarse;
  P.Label(A, coarse);
  testing::internal::CaptureStdout();
  EXPECT_EQ(P.CreateProlongation(A, coarse), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "node 2: 1\n2 \nProlongation: Interpolation of node impossible!\n");
}

}  // namespace
