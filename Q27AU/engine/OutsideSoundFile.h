#pragma once
#include <QString>
#include <sndfile.h>

#include <memory>

namespace q27 {

// An audio file that another program wrote (a dropped sample, say), opened for reading with
// libsndfile through OutsideFile: a FIFO, a device or a file past the sample size limit is refused
// before libsndfile sees it.
class OutsideSoundFile {
public:
    static OutsideSoundFile open(const QString& path);

    bool isOpen() const { return handle_ != nullptr; }
    SNDFILE* handle() const { return handle_.get(); }
    const SF_INFO& info() const { return info_; }
    // Why the file could not be opened, in a few words ("not a regular file", as a kit's file is
    // refused); empty when open.
    const QString& reason() const { return reason_; }

private:
    struct Closer {
        void operator()(SNDFILE* file) const { sf_close(file); }
    };
    std::unique_ptr<SNDFILE, Closer> handle_;
    SF_INFO info_{};
    QString reason_;
};

// Why a file cannot serve as a pad's sample, or empty when it can: what a kit refuses (not a regular
// file, too large, no audio, a rate or length outside the loadable ones), in the same words, and
// what libsndfile does not read.
QString unusableSampleReason(const QString& path);

} // namespace q27
