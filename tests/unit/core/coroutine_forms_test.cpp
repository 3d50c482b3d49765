// The co_return forms the code uses inside try blocks, built with this compiler: a value handed
// back from inside a try, from a handler, from a nested try in a loop, and an awaited result
// returned at once, each after a suspension and without one, on the normal and the throwing path.
// Every value is counted, so a temporary destroyed twice or never shows; under `scripts/check
// --sanitize` a use after free shows too.
#include "test_support.h"

#include <QCoroTimer>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Counts the Counted objects that exist now. Constructors add one and the destructor takes one
// away, so a sum above zero means a value was never destroyed and one below zero means a value was
// destroyed twice.
int alive = 0;

// Stands in for a value that owns something. Both the copy and the move constructor count the new
// object, so temporaries made by the compiler are counted too.
struct Counted {
    int value;
    explicit Counted(int v)
        : value(v)
    {
        ++alive;
    }
    Counted(const Counted &other)
        : value(other.value)
    {
        ++alive;
    }
    Counted(Counted &&other) noexcept
        : value(other.value)
    {
        // Marks the source as emptied, so a result read from a moved-from object shows -1 instead
        // of a plausible number.
        other.value = -1;
        ++alive;
    }
    Counted &operator=(const Counted &) = default;
    // Assignment creates no object and leaves the count alone; the default move assignment also
    // leaves the source's value as it was.
    Counted &operator=(Counted &&) = default;
    ~Counted() { --alive; }
};

struct Result {
    QString text;
    std::vector<Counted> items;
    std::shared_ptr<int> shared;
};

// The source of every awaited value below. The check for a negative number comes after the wait,
// so with suspend set the exception is thrown from a resumed coroutine.
QCoro::Task<Counted> counted(int v, bool suspend)
{
    if (suspend) {
        QTimer timer;
        timer.start(1);
        co_await timer;
    }
    if (v < 0)
        throw std::runtime_error("negative");
    co_return Counted(v);
}

QCoro::Task<Result> fromTryAndHandler(int v, bool suspend)
{
    try {
        const Counted local(7);
        const Counted got = co_await counted(v, suspend);
        // The braces build a list whose elements are copied into the vector, so several counted
        // temporaries live and die within this one statement.
        co_return Result{QString::number(got.value) + QStringLiteral("-ok"),
                         {got, local, Counted(got.value + 1)},
                         std::make_shared<int>(got.value)};
    } catch (const std::exception &e) {
        co_return Result{QString::fromUtf8(e.what()), {Counted(0)}, nullptr};
    }
}

// With v = 3 the first round gets 3 and goes on, and the second gets 4 and returns 4xxx from two
// try blocks deep. With v = -1 the runtime_error is no logic_error, so it passes the inner handler
// and the outer one returns caught.
QCoro::Task<QString> fromNestedTryInLoop(int v, bool suspend)
{
    for (int i = 0; i < 3; ++i) {
        try {
            try {
                const Counted got = co_await counted(v + i, suspend);
                if (got.value == v + 1)
                    co_return QString::number(got.value) + QStringLiteral("x").repeated(3);
            } catch (const std::logic_error &) {
                co_return QStringLiteral("logic");
            }
        } catch (...) {
            co_return QStringLiteral("caught");
        }
    }
    co_return QStringLiteral("none");
}

QCoro::Task<Counted> awaitedAtOnce(int v, bool suspend)
{
    try {
        co_return co_await counted(v, suspend);
    } catch (...) {
        co_return Counted(-5);
    }
}

// The result goes through out, which must stay valid until the task ends. With v = 3 it becomes 1
// + 3 = 4, and the early return must keep the 99 from being stored.
QCoro::Task<void> voidFromTry(int v, bool suspend, int *out)
{
    try {
        const Counted a(1);
        const Counted b = co_await counted(v, suspend);
        *out = a.value + b.value;
        if (b.value > 0)
            co_return;
        *out = 99;
    } catch (...) {
        *out = -1;
        co_return;
    }
}

// On an exception the empty handler lets control fall out of the try block to the second return,
// which gives an empty list.
QCoro::Task<std::vector<Counted>> localFromTry(int v, bool suspend)
{
    std::vector<Counted> list;
    try {
        Counted got = co_await counted(v, suspend);
        list.push_back(std::move(got));
        list.emplace_back(2);
        co_return list;
    } catch (...) {
    }
    co_return std::vector<Counted>{};
}

TEST(CoroutineForms, CoReturnInsideTryKeepsEveryValueWhole)
{
    for (const bool suspend : {false, true}) {
        for (const int v : {3, -1}) {
            SCOPED_TRACE(testing::Message() << "suspend " << suspend << ", value " << v);
            const bool ok = v > 0;
            {
                const Result r = run(fromTryAndHandler(v, suspend));
                EXPECT_EQ(r.text, ok ? QStringLiteral("3-ok") : QStringLiteral("negative"));
                ASSERT_EQ(r.items.size(), ok ? 3U : 1U);
                EXPECT_EQ(r.items[0].value, ok ? 3 : 0);
                if (ok) {
                    EXPECT_EQ(r.items[1].value, 7);
                    EXPECT_EQ(r.items[2].value, 4);
                    ASSERT_TRUE(r.shared);
                    EXPECT_EQ(*r.shared, 3);
                }
            }
            EXPECT_EQ(run(fromNestedTryInLoop(v, suspend)), ok ? QStringLiteral("4xxx") : QStringLiteral("caught"));
            EXPECT_EQ(run(awaitedAtOnce(v, suspend)).value, ok ? 3 : -5);
            int out = 0;
            run(voidFromTry(v, suspend, &out));
            EXPECT_EQ(out, ok ? 4 : -1);
            const std::vector<Counted> list = run(localFromTry(v, suspend));
            ASSERT_EQ(list.size(), ok ? 2U : 0U);
            if (ok) {
                EXPECT_EQ(list[0].value, 3);
                EXPECT_EQ(list[1].value, 2);
            }
        }
    }
    // Must come after the loop, where the results of each round have gone out of scope; a value
    // still held would count as a leak.
    EXPECT_EQ(alive, 0); // each made value destroyed once
}

} // namespace
