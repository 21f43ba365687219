#pragma once
// PDF documents ended through calls that fail at one chosen step, as a full disk, a failing
// device or a folder that refuses names would; in place for as long as the object lives.

#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <utility>

#include "platform/ui/printer.h"

namespace testsupport {

class FailingPdfCalls {
public:
    enum class Step { Painting, Write, Fsync, Link, Rename };

    // writtenFirst: with Step::Write, that many bytes are written before the writes fail, as on
    // a disk that fills up on the way.
    FailingPdfCalls(Step step, int error, std::size_t writtenFirst = 0)
    {
        auto calls = std::make_unique<Calls>(step, error, writtenFirst);
        m_calls = calls.get();
        m_previous = ui::setPdfFileCalls(std::move(calls));
    }
    ~FailingPdfCalls() { ui::setPdfFileCalls(std::move(m_previous)); }
    FailingPdfCalls(const FailingPdfCalls&) = delete;
    FailingPdfCalls& operator=(const FailingPdfCalls&) = delete;

    // Whether the chosen step was reached and failed.
    bool struck() const { return m_calls->struck; }

private:
    struct Calls : ui::PdfFileCalls {
        Calls(Step s, int e, std::size_t first) : step(s), error(e), left(first) {}

        int fail()
        {
            struck = true;
            errno = error;
            return -1;
        }
        bool endPainting(QPainter& painter) override
        {
            if (step != Step::Painting) return PdfFileCalls::endPainting(painter);
            painter.end();
            struck = true;
            return false;
        }
        ssize_t write(int fd, const void* data, std::size_t size) override
        {
            if (step != Step::Write) return PdfFileCalls::write(fd, data, size);
            if (left == 0) return fail();
            const ssize_t done = PdfFileCalls::write(fd, data, std::min(size, left));
            if (done > 0) left -= static_cast<std::size_t>(done);
            return done;
        }
        int fsync(int fd) override { return step == Step::Fsync ? fail() : PdfFileCalls::fsync(fd); }
        int link(const char* from, const char* to) override
        {
            return step == Step::Link ? fail() : PdfFileCalls::link(from, to);
        }
        int rename(const char* from, const char* to, bool replace) override
        {
            return step == Step::Rename ? fail() : PdfFileCalls::rename(from, to, replace);
        }

        Step step;
        int error;
        std::size_t left;
        bool struck = false;
    };

    Calls* m_calls = nullptr;
    std::unique_ptr<ui::PdfFileCalls> m_previous;
};

}  // namespace testsupport
