/*
 * Checks the growable arrays of numbers, vectors and colour triples: how they grow, reject empty
 * or impossible sizes, ignore bad indices and behave when an array is its own source. The colour
 * array goes through seeded random edits side by side with a plain vector that serves as the
 * model. The vector array with events writes its callbacks to a log, so that both their order and
 * their arguments can be compared. Each test builds its own arrays, so none depends on another's
 * state.
 */
#include "GLColorArray.h"
#include "GLLibrary.h"
#include "HugeArry.h"
#include "TestKit.h"

#include <algorithm>
#include <random>
#include <vector>

namespace {
std::vector<int> Values(const THugeInteger &a)
{
    return std::vector<int>(a.begin(), a.end());
}

TEST(HugeArray, ZeroSizedAllocationsRaise)
{
    // Either factor being zero must raise: no room for items in the first pair, items of no size
    // in the second.
    for (auto [capacity, size] : {std::pair{0, 4}, std::pair{5, 0}}) {
        try {
            THugeArray a(capacity, size);
            FAIL() << capacity << " x " << size;
        } catch (const std::exception &e) {
            EXPECT_STREQ(e.what(), "Empty Array Allocation");
        }
    }
    THugeInteger a(5);
    EXPECT_THROW(a.SetCapacity(0), EEmptyArrayAllocation);
}

TEST(HugeArray, GrowsBySmallStepsThenByAQuarter)
{
    THuge3DVector a(5);
    std::vector<int> capacities;
    for (int i = 0; i < 180; ++i) {
        a.Add(T3DVector{double(i), 0, 0});
        if (capacities.empty() || capacities.back() != a.Capacity())
            capacities.push_back(a.Capacity());
    }
    // The first step adds 4 and the next ones 16, up to 73; from there a quarter, rounded down, is
    // added: 73 + 18 = 91, 91 + 22 = 113, and so on to 176 + 44 = 220.
    EXPECT_EQ(capacities, (std::vector<int>{5, 9, 25, 41, 57, 73, 91, 113, 141, 176, 220}));
    for (int i = 0; i < 180; ++i)
        ASSERT_EQ(a.GetItem(i).X, i);
    // Clear also gives up the grown block: the capacity falls from 220 to the 5 asked for at
    // construction.
    a.Clear();
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Capacity(), 5);
}

TEST(HugeArray, InsertAndDeleteIgnoreIndicesOutOfRange)
{
    THugeInteger a(5);
    for (int v : {1, 2, 3})
        a.Add(v);
    a.Insert(4, a.Count()); // at the end: appends
    a.Insert(9, a.Count() + 1);
    a.Insert(9, -1);
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3, 4}));
    // The value comes first, then the index. The array becomes 0 1 2 3 4, so -1 and 5 are ignored
    // below and Delete(2) takes out the value 2.
    a.Insert(0, 0);
    a.Delete(-1);
    a.Delete(a.Count());
    a.Delete(2);
    EXPECT_EQ(Values(a), (std::vector<int>{0, 1, 3, 4}));
}

TEST(HugeArray, QuickSortSurvivesAComparisonWithTolerance)
{
    // Values 0, 0.4, 0.8, ... compared with a tolerance of 0.5 are "equal" to their
    // neighbours but not to values further away: no strict weak ordering. The sort
    // must still terminate, stay in bounds and keep every item (the order it leaves
    // is only roughly ascending).
    THugeDouble a(5);
    // 7919 shares no factor with 500, so the remainders are the numbers 0 to 499, each once, in
    // scattered order.
    for (int i = 0; i < 500; ++i)
        a.Add(double((i * 7919) % 500) * 0.4);
    // So 0 equals 0.4 and 0.4 equals 0.8, yet 0.8 is greater than 0.
    a.SortBy([](const void *x, const void *y) {
        const double d = *static_cast<const double *>(x) - *static_cast<const double *>(y);
        return d > 0.5 ? 1 : (d < -0.5 ? -1 : 0);
    });
    ASSERT_EQ(a.Count(), 500);
    double sum = 0;
    for (double v : a)
        sum += v;
    // The sum stands in for "every item kept": 0.4 times the sum of 0 to 499 is 49900, and a lost
    // or doubled item would normally shift it.
    EXPECT_NEAR(sum, 0.4 * 499 * 500 / 2, 1e-6);
}

TEST(HugeArray, AssignAndAppendCopyItems)
{
    THugeInteger a(5), b(2);
    for (int v : {5, 6, 7, 8, 9, 10})
        a.Add(v);
    // The target has room for 2 and receives 6 items, so Assign has to enlarge it.
    b.Assign(a);
    EXPECT_EQ(Values(b), Values(a));
    b.AppendItems(a);
    EXPECT_EQ(b.Count(), 12);
    EXPECT_EQ(b.GetItem(11), 10);
}

TEST(HugeArray, ColourTriples)
{
    TGLColorArray c(5);
    c.AddColor(255);
    EXPECT_EQ(c.GetColor(0), 255u);
    c.SetColors(0, 1, 2, 3);
    // One colour per corner; GetColor reports the first of the three, while SetColor overwrites
    // them all.
    EXPECT_EQ(c.GetItem(0), (TColorTriple{{1, 2, 3}}));
    EXPECT_EQ(c.GetColor(0), 1u);
    c.SetColor(0, 7);
    EXPECT_EQ(c.GetItem(0), (TColorTriple{{7, 7, 7}}));
}

// Triples kept as one for all triangles read and change exactly as triples kept one per
// triangle: every step of a seeded run of edits is checked against a plain vector, and
// the array stays one triple for as long as its triples are all the same.
TEST(HugeArray, ColourTriplesKeptAsOneActAsOnePerTriangle)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Gives 0 to N - 1, so N must be above zero; case 3 therefore checks n first.
        const auto pick = [&](int N) { return int(random() % unsigned(N)); };
        // Few colours, so that runs of one colour are common.
        const auto colour = [&] { return TColor(pick(3) * 0x100 + 5); };
        TGLColorArray a(5), other(5);
        std::vector<TColorTriple> want, otherWant;
        for (int step = 0; step < 60; ++step) {
            // The length before this step's edit.
            const int n = int(want.size());
            switch (pick(9)) {
            case 0:
            case 1: {
                const TColor c = colour();
                // Reserve has no counterpart in the model, so it must leave the visible contents
                // unchanged.
                a.Reserve(1, c);
                a.AddColor(c);
                want.push_back({{c, c, c}});
                break;
            }
            case 2: {
                const TColor c = colour();
                // May be 0, so adding an empty run is covered too.
                const int k = pick(5);
                a.Reserve(k, c);
                a.AddColors(c, k);
                want.insert(want.end(), std::size_t(k), TColorTriple{{c, c, c}});
                break;
            }
            case 3:
                if (n > 0) {
                    const int i = pick(n);
                    const TColorTriple t{{colour(), colour(), colour()}};
                    a.SetItem(i, t);
                    want[std::size_t(i)] = t;
                }
                break;
            case 4: {
                // From 0 to n + 3: the array is cut, kept or lengthened by up to three triples,
                // and the new ones must match the model's value-initialised triples.
                const int k = pick(n + 4);
                a.SetCount(k);
                want.resize(std::size_t(k));
                break;
            }
            case 5: {
                const TColor c = colour();
                a.Fill(c);
                for (TColorTriple &t : want)
                    t = {{c, c, c}};
                break;
            }
            case 6:
                a.ReserveFor(other);
                a.AppendItems(other);
                want.insert(want.end(), otherWant.begin(), otherWant.end());
                break;
            case 7:
                a.AppendItems(a);
                want.insert(want.end(), want.begin(), want.begin() + n);
                break;
            default: {
                // The other array becomes a copy, or a run of one colour.
                if (pick(2)) {
                    other.Assign(a);
                    otherWant = want;
                } else {
                    const TColor c = colour();
                    other.Clear();
                    other.AddColors(c, 3);
                    otherWant.assign(3, TColorTriple{{c, c, c}});
                }
            }
            }
            ASSERT_EQ(a.Count(), int(want.size())) << step;
            const std::vector<TColorTriple> got(a.begin(), a.end());
            ASSERT_EQ(got, want) << step;
            // True for an empty model as well, since want[0] is then never read. Only one
            // direction is checked: differing triples must not be reported as the same, but an
            // array edited back to one colour may still answer false.
            const bool same =
                std::all_of(want.begin(), want.end(), [&](const TColorTriple &t) { return t == want[0]; });
            if (!same) {
                ASSERT_FALSE(a.AllSame()) << step;
            }
        }
    }
    // One colour throughout is one triple, however many triangles.
    TGLColorArray one(5);
    one.AddColors(clRed, 1000000);
    one.AddColor(clRed);
    // Writing the colour already there must not split the single triple; writing clBlue later
    // must, and triangle 16 has to keep its red.
    one.SetColor(17, clRed);
    EXPECT_TRUE(one.AllSame());
    EXPECT_EQ(one.Count(), 1000001);
    one.SetColor(17, clBlue);
    EXPECT_FALSE(one.AllSame());
    EXPECT_EQ(one.GetColor(16), clRed);
    EXPECT_EQ(one.GetColor(17), clBlue);
}

TEST(HugeVectorEx, TrianglesLinesAndEvents)
{
    THuge3DVectorEx a(5);
    std::vector<std::string> log;
    a.OnVectorChange = [&](const T3DVector &v, int i) {
        log.push_back("change " + std::to_string(i) + " " + std::to_string(int(v.X)));
    };
    a.OnVectorAdd = [&](const T3DVector &, int i) { log.push_back("add " + std::to_string(i)); };
    a.OnVectorDelete = [&](const T3DVector &v, int i) {
        log.push_back("delete " + std::to_string(i) + " " + std::to_string(int(v.X)));
    };

    EXPECT_EQ(a.AddTriangleItems({0, 0, 0}, {1, 0, 0}, {2, 0, 0}), 0);
    EXPECT_EQ(a.AddTriangleItems({3, 0, 0}, {4, 0, 0}, {5, 0, 0}), 1);
    EXPECT_EQ(a.TriangleCount(), 2);
    a.Add(T3DVector{6, 0, 0}); // the plain add fires nothing
    EXPECT_EQ(a.TriangleCount(), 2);
    // Six vectors came in through AddTriangleItems, each logging a change and then an add. The
    // seventh logged nothing and leaves the triangle count at 2, as 7 / 3 rounds down.
    EXPECT_EQ(log.size(), 12u);
    EXPECT_EQ(log[0], "change 0 0");
    EXPECT_EQ(log[1], "add 0");
    log.clear();
    a.Delete(1);
    // The change event carries the vector that moved into index 1, here 2, and the delete event
    // the one removed, here 1.
    EXPECT_EQ(log, (std::vector<std::string>{"change 1 2", "delete 1 1"}));
    log.clear();
    a.Delete(a.Count() - 1); // nothing sits at the index afterwards: the deleted vector
    EXPECT_EQ(log, (std::vector<std::string>{"change 5 6", "delete 5 6"}));

    THuge3DVectorEx l(2);
    EXPECT_EQ(l.AddLine({0, 0, 0}, {1, 1, 1}), 0);
    EXPECT_EQ(l.AddLine({2, 0, 0}, {3, 1, 1}), 1);
    // Each line takes two items, so item 2 starts the second line.
    EXPECT_EQ(l.GetItem(2).X, 2);
    EXPECT_EQ(l.GetItem(3).X, 3);
    EXPECT_EQ(l.LineCount(), 2);
}
} // namespace

namespace {
TEST(HugeArray, OperationsWithItself)
{
    const std::vector<int> start{4, 7, 1};
    const struct {
        const char *Name;
        void (*Run)(THugeInteger &);
        // What the array must hold afterwards, starting from 4 7 1.
        std::vector<int> Expected;
    } cases[] = {
        {"assign", [](THugeInteger &a) { a.Assign(a); }, {4, 7, 1}},
        {"append", [](THugeInteger &a) { a.AppendItems(a); }, {4, 7, 1, 4, 7, 1}},
        {"append twice",
         [](THugeInteger &a) { a.AppendItems(a), a.AppendItems(a); },
         {4, 7, 1, 4, 7, 1, 4, 7, 1, 4, 7, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // A full block, so that appending must move it.
        THugeInteger a(3);
        for (int v : start)
            a.Add(v);
        // Appending has to read the old items correctly although source and target are the same
        // block and that block is being replaced.
        c.Run(a);
        EXPECT_EQ(Values(a), c.Expected);
    }
}

TEST(HugeArray, FailedGrowthChangesNothing)
{
    THuge3DVector a(5);
    for (int i = 0; i < 5; ++i)
        a.Add(T3DVector{double(i), 0, 0});
    // Far beyond any machine: the allocation is refused and the array stays whole.
    EXPECT_THROW(a.Reserve(INT32_MAX - 2), std::bad_alloc);
    EXPECT_THROW(a.SetCapacity(INT32_MAX), std::bad_alloc);
    THuge3DVector huge(5);
    // Sets the count directly, so that Reserve is also tried with its largest argument on an array
    // that already holds items.
    huge.SetCount(5);
    EXPECT_THROW(huge.Reserve(INT32_MAX), std::bad_alloc);
    // Count, capacity and the last item are checked after both refusals: a failed growth must not
    // have updated the bookkeeping or let go of the old block.
    EXPECT_EQ(a.Count(), 5);
    EXPECT_EQ(a.Capacity(), 5);
    EXPECT_EQ(a.GetItem(4).X, 4);
}
} // namespace
