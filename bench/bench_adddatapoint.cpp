// AddDataPoint with a full trend buffer: time and heap allocations per sample, and the queued
// chart update that each sample brings about on the GUI thread.
#include "BenchCommon.h"

#include "ViewModels/ChartWindowViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

// Counting global allocation functions: every operator new of the process, Qt's included.
namespace {
// Shared by every thread that allocates; relaxed increments are enough because the measuring code
// only subtracts two loads taken around a section it times.
std::atomic<long long> allocations{0};
} // namespace

// Each replaced operator new counts one allocation and takes its memory from malloc, asking for
// one byte when size is zero so that every call still returns a distinct non-null pointer. The
// array form forwards here, so one new[] counts once.
void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
// The nothrow form counts in the same way but hands back malloc's result as it is, null on
// failure, instead of throwing bad_alloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
// Over-aligned requests go through posix_memalign, which needs an alignment of at least
// sizeof(void*); on a 64-bit target a requested alignment of 4 is raised to 8.
void* operator new(std::size_t size, std::align_val_t align)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = nullptr;
    if (posix_memalign(&p, std::max(sizeof(void*), static_cast<std::size_t>(align)), size ? size : 1) != 0)
        throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    return operator new(size, align);
}
// Every delete form frees with free(), which accepts memory from both malloc and posix_memalign,
// so the sized and aligned forms need no bookkeeping of their own.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

using namespace Velmora;
using namespace Velmora::Bench;

namespace {

// Per-sample averages: total nanoseconds and total counted allocations, each divided by the number
// of samples.
struct Figures
{
    double nsPerSample = 0;
    double allocationsPerSample = 0;
};

// Brings the buffer to MaxDataPoints, so every later sample lands on a full ring. processEvents
// then runs the chart update this filling queued, so that update is not charged to the section
// measured next.
void Fill(ViewModels::ChartWindowViewModel& chart)
{
    for (int i = 0; i < ViewModels::ChartWindowViewModel::MaxDataPoints; ++i)
        chart.AddDataPoint(50.0 + (i % 100) / 10.0, 20.0 + (i % 50) / 10.0);
    QCoreApplication::processEvents();
}

// Samples back to back, as fast as the caller can: the chart update is queued once and serves all.
Figures BackToBack(int samples)
{
    ViewModels::ChartWindowViewModel chart;
    Fill(chart);
    const long long before = allocations.load();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < samples; ++i)
        chart.AddDataPoint(55.5 + (i % 7), 22.2 - (i % 5));
    // Time and count are read before processEvents, so the single chart update queued by the burst
    // is run afterwards and stays out of the figures.
    const double ns = static_cast<double>(clock.nsecsElapsed());
    const long long counted = allocations.load() - before;
    QCoreApplication::processEvents();
    // With 200000 samples taking 4e8 ns in total, this returns 2000 ns per sample.
    return {ns / samples, static_cast<double>(counted) / samples};
}

// One sample at a time, each followed by its chart update on the GUI thread, as at the auto-read
// period: the call itself, then the update.
std::pair<Figures, Figures> OneByOne(int samples)
{
    ViewModels::ChartWindowViewModel chart;
    Fill(chart);
    double callNs = 0;
    double updateNs = 0;
    long long callAllocations = 0;
    long long updateAllocations = 0;
    for (int i = 0; i < samples; ++i) {
        // The count and the clock are restarted around each step, so the call and the update it
        // queued add into separate sums.
        long long before = allocations.load();
        QElapsedTimer clock;
        clock.start();
        chart.AddDataPoint(55.5 + (i % 7), 22.2 - (i % 5));
        callNs += static_cast<double>(clock.nsecsElapsed());
        callAllocations += allocations.load() - before;

        before = allocations.load();
        clock.restart();
        // Runs the update queued by this one call, so each update is measured for a single sample.
        QCoreApplication::processEvents();
        updateNs += static_cast<double>(clock.nsecsElapsed());
        updateAllocations += allocations.load() - before;
    }
    return {{callNs / samples, static_cast<double>(callAllocations) / samples},
            {updateNs / samples, static_cast<double>(updateAllocations) / samples}};
}

// Samples from a worker thread (the path of a reading that arrives off the GUI thread).
Figures FromWorker(int samples)
{
    ViewModels::ChartWindowViewModel chart;
    Fill(chart);
    Figures figures;
    // The chart is captured by reference and fed from this thread, while the GUI thread blocks in
    // join until the loop ends.
    std::thread worker([&] {
        const long long before = allocations.load();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < samples; ++i)
            chart.AddDataPoint(55.5 + (i % 7), 22.2 - (i % 5));
        figures.nsPerSample = static_cast<double>(clock.nsecsElapsed()) / samples;
        // Only this thread allocates meanwhile: the GUI thread waits in join().
        figures.allocationsPerSample = static_cast<double>(allocations.load() - before) / samples;
    });
    worker.join();
    // Runs on the GUI thread whatever the worker's calls queued there, before chart goes out of
    // scope.
    QCoreApplication::processEvents();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Option returns a double; the value is truncated to int, so "--samples 1.5e5" gives 150000.
    const int samples = static_cast<int>(Option(argc, argv, "--samples", 200000));
    const int paced = static_cast<int>(Option(argc, argv, "--paced", 2000));

    Progress(QStringLiteral("adddatapoint: %1 samples back to back, %2 one by one").arg(samples).arg(paced));
    // A tenth-sized run whose figures are discarded, so costs paid only on first use do not land
    // in the measured burst.
    BackToBack(samples / 10); // warm-up
    const Figures burst = BackToBack(samples);
    const auto [call, update] = OneByOne(paced);
    const Figures worker = FromWorker(samples);

    // Only the two per-call times and the burst's allocation count are judged; the one-at-a-time
    // allocations and the cost of the queued update are reported but do not affect the verdict.
    const bool met = burst.nsPerSample < 2000 && call.nsPerSample < 2000 && burst.allocationsPerSample < 0.01;
    Row(QStringLiteral("`AddDataPoint` with a full buffer"),
        QStringLiteral("ns and allocations per sample: back to back (%1 samples) / one at a time with its "
                       "chart update drained (%2) / from a worker thread")
            .arg(samples)
            .arg(paced),
        QStringLiteral("%1 ns, %2 alloc / %3 ns, %4 alloc (+ queued chart update %5 µs, %6 alloc) / %7 ns, %8 alloc")
            .arg(Fixed(burst.nsPerSample, 0), Fixed(burst.allocationsPerSample, 3), Fixed(call.nsPerSample, 0),
                 Fixed(call.allocationsPerSample, 2), Fixed(update.nsPerSample / 1000.0, 1),
                 Fixed(update.allocationsPerSample, 1), Fixed(worker.nsPerSample, 0),
                 Fixed(worker.allocationsPerSample, 3)),
        QStringLiteral("< 2 µs, no allocation from our code"), QString::fromLatin1(Verdict(met)));
    Note(QStringLiteral(
             "`AddDataPoint`: back to back, the ring buffer overwrites its oldest slot and nothing is allocated "
             "(%1 per sample). One sample at a time, each call queues one chart update: the %2 allocations per "
             "call are Qt's queued-call event (QMetaObject::invokeMethod), not the buffer's. The queued update "
             "then costs %3 µs and %4 allocations on the GUI thread per sample, because it rebuilds both point "
             "lists of the charts (3600 points each) from the ring.")
             .arg(Fixed(burst.allocationsPerSample, 3), Fixed(call.allocationsPerSample, 2),
                  Fixed(update.nsPerSample / 1000.0, 1), Fixed(update.allocationsPerSample, 1)));
    return 0;
}
