/*
 * Counts report work without a window and hands out progress objects, made by an installed factory
 * or else of the plain counting kinds. Step gathers units and moves the gauge through Advance,
 * while the bar is set directly to a scaled position. The factories live in function-local statics
 * shared by the Set and Create functions, so a new factory affects only objects created after it.
 */
#include "orv_lib/rgen_lib/progress/rptprogress.h"

#include <algorithm>

namespace rptprogress_cpp {

TRptProgressFactory &progressFactory()
{
    static TRptProgressFactory f;
    return f;
}

TRptBarProgressFactory &barFactory()
{
    static TRptBarProgressFactory f;
    return f;
}

} // namespace rptprogress_cpp

void TRptStepProgress::Step()
{
    if (Counter == StepSize) {
        Advance(StepSize);
        Counter = 0;
        ProcessMessages();
        // Tested after ProcessMessages because the user's cancel can arrive among those events.
        // Counter is already 0 by then, so the throw leaves it at the start of a new round.
        if (Cancelled)
            throw EBreakException();
        RepaintNow();
    }
    ++Counter;
}

void TRptCountingProgress::Reset(int Max)
{
    // Counter and Cancelled are left alone: a cancelled progress stays cancelled after a Reset.
    position_ = 0;
    max_ = Max;
}

void TRptCountingProgress::Advance(int Delta)
{
    // A gauge stops at its maximum.
    position_ = std::clamp(position_ + Delta, 0, std::max(max_, 0));
}

int ScaledProgress(qint64 Position, qint64 Max, int Width)
{
    if (Max <= 0 || Width <= 0)
        return 0;
    // In 128 bits: position x width may pass the 64-bit range.
    const __int128 p = static_cast<__int128>(Position) * Width / Max;
    // 50 of 200 on a width of 100 gives 25; 300 of 200 would give 150 and is held at 100.
    return int(std::clamp<__int128>(p, 0, Width));
}

void TRptCountingBar::SetProgress(qint64 Position, qint64 Max)
{
    position_ = ScaledProgress(Position, Max, Width);
}

void SetRptProgressFactory(TRptProgressFactory Factory)
{
    rptprogress_cpp::progressFactory() = std::move(Factory);
}

void SetRptBarProgressFactory(TRptBarProgressFactory Factory)
{
    rptprogress_cpp::barFactory() = std::move(Factory);
}

std::unique_ptr<IRptProgress> CreateRptProgress(QObject *Owner)
{
    if (const TRptProgressFactory &f = rptprogress_cpp::progressFactory())
        return f(Owner);
    return std::make_unique<TRptCountingProgress>();
}

std::unique_ptr<IRptBarProgress> CreateRptBarProgress()
{
    if (const TRptBarProgressFactory &f = rptprogress_cpp::barFactory())
        return f();
    return std::make_unique<TRptCountingBar>();
}
