/*
 * Checks the buffered streams over files, over memory and over small transports written for the
 * cases, and the file locks taken through a stream's descriptor. The transports take or give data
 * in awkward portions, refuse or fail at chosen calls, or count calls, so that a case can tell
 * from them what the stream did. scbopen hands the transport over to the stream, so a case that
 * needs it later keeps a reference or lets it write into a string of the case's own.
 */
#include "env/streams/stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "env/files/file_locks.h"
#include "env/log/log.h"
#include "env/streams/memory_stream.h"
#include "env/streams/stream_mode.h"
#include "support/environment.h"

namespace tarv {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

/// Takes a few bytes at a time, and fails at one call.
class Trickle : public StreamTransport {
public:
    Trickle(std::string& received, int failing_call) : received_(received), calls_left_(failing_call) {}

    int64_t read(void*, size_t) override { return 0; }
    int64_t write(const void* source, size_t length) override {
        // The counter goes on below zero after the failing call, so one call fails: with 2 the
        // first two write, the third gives -1, and later ones write again. errno is set beforehand
        // for that call.
        errno = ENOSPC;
        if (calls_left_-- == 0) return -1;
        length = std::min<size_t>(length, 5);
        received_.append(static_cast<const char*>(source), length);
        return static_cast<int64_t>(length);
    }

private:
    std::string& received_;
    int calls_left_;
};

std::vector<std::string> lines_of(StreamPtr stream, decltype(sgets) read_line, size_t max_length = kNoLengthLimit) {
    std::vector<std::string> lines;
    for (std::string line; read_line(line, *stream, max_length);) lines.push_back(line);
    return lines;
}

/// A stream, and a string that says what its file must hold.
struct ModelledFile {
    StreamPtr stream;
    std::string contents;
    size_t position = 0;

    // A single byte goes through sputc, other lengths through sputs, so both ways are mixed. The
    // model overwrites what is there and grows past the end: XYZ at position 4 of abcdef gives
    // abcdXYZ.
    void write(const std::string& bytes) {
        ASSERT_GE(bytes.size() == 1 ? sputc(bytes[0], *stream) : sputs(bytes, *stream), 0);
        contents.replace(position, bytes.size(), bytes);
        position += bytes.size();
    }
    void read(size_t length) {
        std::string bytes(length, 0);
        bytes.resize(sread(bytes.data(), length, *stream));
        ASSERT_EQ(bytes, contents.substr(position, length));
        // A short read is right only at the end, and the stream has to know that it is there.
        ASSERT_TRUE(bytes.size() == length || stream->at_end());
        position += bytes.size();
    }
    void get() { ASSERT_EQ(sgetc(*stream), position < contents.size() ? contents[position++] : -1); }
    void seek(int64_t target, int whence) {
        // The caller names an absolute target, and the offset is worked out from whence, so all
        // three ways must come to the same place. At position 10, target 4 by SEEK_CUR is an
        // offset of -6.
        const int64_t origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : contents.size();
        ASSERT_EQ(sseek(*stream, target - origin, whence), target);
        position = target;
    }
};

class Streams : public testing::Test {
protected:
    test::Environment environment_;
    const std::string path_ = environment_.path("file");
};

TEST_F(Streams, AnyMixOfOperationsActsLikeAnArrayOfBytes) {
    for (const int buffer_size : {0, 1, 7, 64}) {
        // Two, so that they take each other's buffers.
        std::array<ModelledFile, 2> files = {
            {{sopen(path_ + '0', "w+", buffer_size)}, {sopen(path_ + '1', "w+", buffer_size)}}};
        // The seed is the buffer size, so a failing run repeats itself.
        std::mt19937 random(buffer_size);
        // An ASSERT inside ModelledFile leaves just that method, so the loop has to ask for itself
        // whether one has failed.
        for (int step = 0; step < 5000 && !HasFatalFailure(); ++step) {
            ModelledFile& file = files[random() % 2];
            const size_t length = random() % 3 == 0 ? 1 : random() % 150;
            switch (random() % 6) {
                case 0: file.write(std::string(length, static_cast<char>('a' + step % 26))); break;
                case 1: file.read(length); break;
                case 2: file.get(); break;
                case 3:
                    // Goes at most 40 bytes back, then length forward, but not past the end: with
                    // length 10, from 100 to 70 and from 20 to 10. The model cannot replace bytes
                    // beyond its contents.
                    file.seek(
                        std::min(file.contents.size(), file.position - std::min<size_t>(file.position, 40) + length),
                        random() % 3);
                    break;
                case 4: ASSERT_EQ(stell(*file.stream), static_cast<int64_t>(file.position)); break;
                case 5: ASSERT_EQ(sflush(*file.stream), 0); break;
            }
        }
        EXPECT_EQ(sclose(files[0].stream), 0);
        EXPECT_EQ(environment_.read("file0"), files[0].contents);
    }
}

TEST_F(Streams, AFailedWriteIsReportedAtOnceAndAgainOnClosing) {
    const std::string text = "the quick brown fox jumps over the lazy dog";
    // Fails at the first call, then at the second and so on, until a run needs fewer calls than
    // that; this last run writes everything and ends the loop.
    for (int failing_call = 0;; ++failing_call) {
        std::string received;
        StreamPtr stream = scbopen(std::make_unique<Trickle>(received, failing_call), "w", kStreamNoSeek, 8);
        const bool written = sputs("abc", *stream) == 3 && sputs(text, *stream) >= 0 &&
                             std::ranges::all_of(text, [&](char c) { return sputc(c, *stream) == c; }) &&
                             sflush(*stream) == 0;
        // What arrived must be a beginning of the whole text: nothing left out, doubled or out of
        // order before the failure.
        EXPECT_TRUE(("abc" + text + text).starts_with(received));
        EXPECT_EQ(stream->failed(), !written);
        // Trickle writes again after its one failure, so this -1 has to come from a failure that
        // the stream remembers.
        EXPECT_EQ(sclose(stream), written ? 0 : -1);
        if (!written) continue;
        EXPECT_EQ(received, "abc" + text + text);
        break;
    }
}

/// Takes three bytes at a time, and none at the calls it is told.
class Balky : public StreamTransport {
public:
    Balky(std::string& received, std::vector<int> refusing_calls) : received_(received), refusing_(refusing_calls) {}

    int64_t read(void*, size_t) override { return 0; }
    int64_t write(const void* source, size_t length) override {
        // Calls are counted from 0, the refused ones too. The answer 0 means that nothing was
        // taken, without an error, unlike -1.
        if (std::ranges::find(refusing_, call_++) != refusing_.end()) return 0;
        length = std::min<size_t>(length, 3);
        received_.append(static_cast<const char*>(source), length);
        return static_cast<int64_t>(length);
    }

private:
    std::string& received_;
    std::vector<int> refusing_;
    int call_ = 0;
};

TEST_F(Streams, AFlushThatTheTransportTakesNothingOfKeepsTheRestForTheNext) {
    log_set_progname("prog", kLogFile);
    std::string received;
    // The second call takes nothing: "abc" has gone, "defgh" waits.
    StreamPtr stream = scbopen(std::make_unique<Balky>(received, std::vector<int>{1}), "w", kStreamNoSeek, 16);
    ASSERT_EQ(sputs("abcdefgh", *stream), 8);
    EXPECT_EQ(sflush(*stream), 0);
    EXPECT_EQ(received, "abc");
    EXPECT_FALSE(stream->failed());
    // Now "defghij" waits, and it goes out in the next three calls as "def", "ghi" and "j".
    EXPECT_EQ(sputs("ij", *stream), 2);
    EXPECT_EQ(sflush(*stream), 0);
    EXPECT_EQ(received, "abcdefghij");
    EXPECT_EQ(sclose(stream), 0);
    EXPECT_THAT(environment_.logs(), testing::Not(HasSubstr("sflush(): write error")));

    // A write of whole buffers does not go ahead of what the transport left: it fails, and the rest is kept.
    received.clear();
    stream = scbopen(std::make_unique<Balky>(received, std::vector<int>{0}), "w", kStreamNoSeek, 4);
    ASSERT_EQ(sputs("abc", *stream), 3);
    // The digit 0 fills the buffer of four up to "abc0", the refused call stops it there, and the
    // write fails before the digits 1 to 9 are taken. The later flush sends "abc" and then "0".
    EXPECT_EQ(swrite("0123456789", 10, *stream), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_TRUE(stream->failed());
    EXPECT_EQ(received, "");
    EXPECT_EQ(sflush(*stream), 0);
    EXPECT_EQ(received, "abc0");
}

// A close flushes once more; what the transport still will not take goes with the buffer, and the close says so.
TEST_F(Streams, ACloseThatLeavesARestUnwrittenFails) {
    log_set_progname("prog", kLogFile);
    std::string received;
    StreamPtr stream = scbopen(std::make_unique<Balky>(received, std::vector<int>{1}), "w", kStreamNoSeek, 16);
    ASSERT_EQ(sputs("abcdefgh", *stream), 8);
    // Cleared so that the EIO below must come from the close. Its flush gets "abc" out and is
    // refused at the second call, and "defgh" is lost.
    errno = 0;
    EXPECT_EQ(sclose(stream), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(received, "abc");
}

/// Takes everything, and then runs what a crash would run right after the system call, before the stream goes on.
class Interrupted : public StreamTransport {
public:
    explicit Interrupted(std::string& received) : received_(received) {}

    int64_t read(void*, size_t) override { return 0; }
    int64_t write(const void* source, size_t length) override {
        received_.append(static_cast<const char*>(source), length);
        // Emptied before it is run, since the step writes through this same transport and would
        // otherwise start itself again without end.
        if (const std::function<void()> step = std::exchange(interruption, nullptr)) step();
        return static_cast<int64_t>(length);
    }

    std::function<void()> interruption;

private:
    std::string& received_;
};

TEST_F(Streams, WhatAnInterruptedFlushHasWrittenIsNotWrittenAgainByTheInterruption) {
    std::string received;
    auto transport = std::make_unique<Interrupted>(received);
    // Taken before the move: the step needs the stream, so it can be set only after the transport
    // has gone into it.
    Interrupted& interrupted = *transport;
    StreamPtr stream = scbopen(std::move(transport), "w", kStreamNoSeek, 64);
    // As an emergency exit does: one more request, and at once.
    interrupted.interruption = [&] { EXPECT_TRUE(sputs("QUIT", *stream) == 4 && sflush(*stream) == 0); };
    ASSERT_EQ(sputs("request", *stream), 7);
    EXPECT_EQ(sflush(*stream), 0);
    // The inner flush runs while the outer write has not yet returned. By then "request" must
    // already count as written, or it would be sent twice.
    EXPECT_EQ(received, "requestQUIT");
}

TEST_F(Streams, AFullDiskIsReportedByClosing) {
    log_set_progname("prog", kLogFile);
    StreamPtr stream = sopen("/dev/full", "w");
    // Two bytes fit in the buffer, so the print succeeds; /dev/full refuses them when the close
    // flushes.
    EXPECT_EQ(sfprintf(*stream, "%d", 42), 2);
    EXPECT_EQ(sclose(stream), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_THAT(environment_.logs(), HasSubstr("sflush(): write error"));
}

TEST_F(Streams, ModesSayWhatAStreamMayDo) {
    const std::pair<const char*, int> modes[] = {{"r", 0x404},   {"w", 0x701},  {"x", 0x711},   {"a", 0x509},
                                                 {"r+", 0x402},  {"rt", 0x804}, {"xt+", 0xb12}, {"at+", 0x90a},
                                                 {"wb+", 0x702}, {"ab", 0x509}, {"", 0}};
    for (const auto& [mode, bits] : modes) EXPECT_EQ(find_stream_mode(mode)->open_bits, bits) << mode;
    for (const char* mode : {"rw", "+", "r+t", "t", "r++"}) EXPECT_FALSE(sopen(path_, mode)) << mode;

    // The order counts: "x" makes the file, "r" then finds it, and the second "x" fails because it
    // exists.
    EXPECT_EQ(sgetc(*sopen(path_, "x")), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(sputc('a', *sopen(path_, "r")), -1);
    EXPECT_FALSE(sopen(path_, "x"));
    EXPECT_FALSE(sopen(environment_.root(), "r"));
    EXPECT_EQ(sfstat(*sopen(path_, "r"))->mode & 07, 0u);
}

TEST_F(Streams, TextFilesMayHaveEitherLineEnd) {
    environment_.write("file", "ab\r\ncd\n\r\ne\rf\r\r\ng\r");
    // Small sizes let a \r\n fall across two fills: with 3 the first fill ends after "ab\r", and
    // that \r cannot be judged until the next byte is there.
    for (const int size : {0, 2, 3, 4, 5, -1}) {
        EXPECT_EQ(sread_all(*sopen(path_, "rt", size)), "ab\ncd\n\ne\rf\r\ng\r") << size;
        // sgets takes away the \n alone, sgets_crlf one \r before it as well. The last \r has no
        // \n after it and stays.
        EXPECT_THAT(lines_of(sopen(path_, "r", size), sgets), ElementsAre("ab\r", "cd", "\r", "e\rf\r\r", "g\r"));
        EXPECT_THAT(lines_of(sopen(path_, "r", size), sgets_crlf), ElementsAre("ab", "cd", "", "e\rf\r", "g\r"));
    }
    // A line that fills the limit leaves its end for the next call, which gives an empty line:
    // first "ab", then what is left of \r\n.
    EXPECT_THAT(lines_of(sopen(path_, "r"), sgets_crlf, 2),
                ElementsAre("ab", "", "cd", "", "", "e\r", "f\r", "", "g\r"));
    environment_.write("file", "a\r\nb\n");
    // Here the \r is what reaches the limit of 2, and the \n after it is still taken as part of
    // the line end, so no empty line comes between "a" and "b".
    EXPECT_THAT(lines_of(sopen(path_, "r"), sgets_crlf, 2), ElementsAre("a", "b"));

    const StreamPtr stream = sopen(path_, "rt");
    std::string line;
    sgets(line, *stream);
    // The position counts bytes of the file, 3 for "a\r\n", not converted characters, so it can be
    // given back to sseek later.
    EXPECT_EQ(stell(*stream), 3);
    while (sgets(line, *stream)) continue;
    sseek(*stream, 3, SEEK_SET);
    EXPECT_TRUE(sgets(line, *stream) && line == "b");
}

TEST_F(Streams, AnIdleStreamGivesUpItsBufferAndLosesNothing) {
    environment_.write("file", "a");
    const StreamPtr first = sopen(path_, "r");
    const StreamPtr second = sopen(path_, "r");
    EXPECT_EQ(sgetc(*first), 'a');
    EXPECT_FALSE(first->at_end());
    EXPECT_EQ(sgetc(*second), 'a');
    // The second stream took over the buffer of the first, which had nothing unread in it. Putting
    // a byte back must still work afterwards.
    EXPECT_FALSE(first->has_buffer());

    sungetc('b', *first);
    EXPECT_EQ(sgetc(*first), 'b');
    EXPECT_EQ(sgetc(*first), -1);
    EXPECT_TRUE(first->at_end());
}

/// Gives its chunks in turn, lent where they lie or copied out.
class Lender : public StreamTransport {
public:
    explicit Lender(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}

    // Gives at most the rest of one chunk per call: "ab" asked for one byte gives "a" and keeps
    // offset_ at 1 for the "b".
    int64_t read(void* destination, size_t length) override {
        if (next_ == chunks_.size()) return 0;
        std::string& chunk = chunks_[next_];
        const size_t count = chunk.copy(static_cast<char*>(destination), length, offset_);
        if ((offset_ += count) == chunk.size()) step();
        return static_cast<int64_t>(count);
    }
    int64_t write(const void*, size_t length) override { return static_cast<int64_t>(length); }
    std::span<uint8_t> lend_input() override {
        if (next_ == chunks_.size()) return {};
        std::string& chunk = chunks_[next_];
        // Lends all that is left of the chunk and moves on at once. The bytes stay where they are,
        // since step changes the indexes and not chunks_, so the loan remains valid.
        const size_t from = std::exchange(offset_, chunk.size());
        step();
        return std::span(reinterpret_cast<uint8_t*>(chunk.data()), chunk.size()).subspan(from);
    }

private:
    void step() {
        ++next_;
        offset_ = 0;
    }

    std::vector<std::string> chunks_;
    size_t next_ = 0;
    size_t offset_ = 0;
};

TEST_F(Streams, InputThatTheTransportLendsIsReadWhereItLies) {
    const std::string long_chunk = std::string(10'000, 'c') + 'C';
    StreamPtr stream = scbopen(std::make_unique<Lender>(std::vector<std::string>{"ab", long_chunk, "de", "fghij"}), "r",
                               kStreamNoSeek, 4);
    EXPECT_EQ(sgetc(*stream), 'a');
    EXPECT_EQ(sungetc('a', *stream), 'a');
    EXPECT_EQ(sungetc('z', *stream), -1) << "no room before lent input";
    std::string text(2, 0);
    EXPECT_EQ(sread(text.data(), 2, *stream), 2);
    EXPECT_EQ(text, "ab");

    // A read goes from one loan on into the next.
    EXPECT_EQ(sgetc(*stream), 'c');
    // One byte of the chunk is gone, so 10,001 bytes take its last 10,000 and the "d" of the next.
    text.assign(long_chunk.size(), 0);
    EXPECT_EQ(sread(text.data(), text.size(), *stream), static_cast<int64_t>(text.size()));
    EXPECT_EQ(text, long_chunk.substr(1) + 'd');
    EXPECT_EQ(sgetc(*stream), 'e');
    EXPECT_FALSE(stream->has_buffer()) << "lent input needs no buffer of the stream's own";

    // With nothing at hand, a read as long as the buffer is copied straight from the transport.
    text.assign(5, 0);
    EXPECT_EQ(sread(text.data(), text.size(), *stream), 5);
    EXPECT_EQ(text, "fghij");
    EXPECT_EQ(sgetc(*stream), -1);
    EXPECT_TRUE(stream->at_end());

    // A stream that can seek copies its input, since it may have to give some back.
    StreamPtr seekable = scbopen(std::make_unique<Lender>(std::vector<std::string>{"xy"}), "r", 0, 4);
    EXPECT_EQ(sgetc(*seekable), 'x');
    EXPECT_TRUE(seekable->has_buffer());
}

/// Input that arrives piece by piece: `read` waits for the next piece, `read_now` only takes one that has come.
class Arrivals : public StreamTransport {
public:
    int64_t read(void* destination, size_t length) override {
        if (pieces_.empty()) return 0;
        arrived_ = std::max<size_t>(arrived_, 1);
        return take(destination, length);
    }
    int64_t read_now(void* destination, size_t length) override {
        ++looks_;
        // Here 0 says that nothing has come yet, whereas 0 from read means the end, so the stream
        // must not mix them up.
        return arrived_ > 0 ? take(destination, length) : 0;
    }
    int64_t write(const void*, size_t length) override { return static_cast<int64_t>(length); }

    void arrive(std::string piece) {
        pieces_.push_back(std::move(piece));
        ++arrived_;
    }
    int looks() const { return looks_; }

private:
    int64_t take(void* destination, size_t length) {
        // A piece longer than length stays at the front with its rest and still counts as arrived:
        // "abcdef" asked for 4 bytes leaves "ef".
        const size_t count = pieces_.front().copy(static_cast<char*>(destination), length);
        if (pieces_.front().erase(0, count).empty()) {
            pieces_.erase(pieces_.begin());
            --arrived_;
        }
        return static_cast<int64_t>(count);
    }

    std::vector<std::string> pieces_;
    size_t arrived_ = 0;
    int looks_ = 0;
};

TEST_F(Streams, AFillThatDoesNotWaitTakesOnlyWhatHasArrivedAndLosesNothing) {
    auto owned = std::make_unique<Arrivals>();
    Arrivals& arrivals = *owned;
    StreamPtr stream = scbopen(std::move(owned), "r+", kStreamNoSeek, 4);
    EXPECT_FALSE(stream->fill_now());
    EXPECT_EQ(stream->unread(), 0u);

    arrivals.arrive("abcdef");
    EXPECT_TRUE(stream->fill_now());
    EXPECT_EQ(stream->unread(), 4u) << "no more than the buffer holds";
    EXPECT_TRUE(stream->fill_now());
    EXPECT_EQ(arrivals.looks(), 2) << "input that is unread already needs no look";
    EXPECT_EQ(sungetc('x', *stream), -1) << "no room before the input that was taken";

    // The rest, and what comes later, is read in order, waited for as ever.
    std::string text(7, 0);
    arrivals.arrive("gh");
    arrivals.arrive("i");
    EXPECT_EQ(sread(text.data(), 7, *stream), 7);
    EXPECT_EQ(text, "abcdefg");
    EXPECT_TRUE(stream->fill_now());
    EXPECT_EQ(sgetc(*stream), 'h');
    EXPECT_EQ(sgetc(*stream), 'i');

    // Output that waits in the buffer is never taken for input.
    sputc('o', *stream);
    arrivals.arrive("j");
    // The "j" has come, but the buffer holds the unsent "o", and filling it would mix the two.
    // After the flush "j" can be read.
    EXPECT_FALSE(stream->fill_now());
    EXPECT_EQ(stream->pending(), 1u);
    EXPECT_EQ(sflush(*stream), 0);
    EXPECT_EQ(sgetc(*stream), 'j');
    EXPECT_FALSE(stream->fill_now());
    EXPECT_EQ(sgetc(*stream), -1);
    EXPECT_TRUE(stream->at_end());
}

TEST_F(Streams, ProtocolValuesAreBigEndianAndBounded) {
    const std::string long_text(10000, 'x');
    StreamPtr stream = sopen(path_, "w+", 3);
    sputshort(*stream, 0x0102);
    sputlong(*stream, -2);
    sfprintf(*stream, "%s%c", long_text.c_str(), 0);
    sputstring(*stream, "end");
    sseek(*stream, 0, SEEK_SET);
    EXPECT_EQ(environment_.read("file").substr(0, 7), "\x01\x02\xff\xff\xff\xfex");

    sskip(*stream, 2);
    EXPECT_EQ(sgetlong(*stream), -2);
    // The string is cut to 2 bytes but read through its zero byte, else the next call would start
    // among the x's and not at "end".
    EXPECT_EQ(sgetstring(*stream, 2), "xx");
    EXPECT_EQ(sgetstring(*stream, 3), "end");
    // At the end both bytes are missing, and the answer is 0xffff, the same as for a stored short
    // of that value.
    EXPECT_EQ(sgetshort(*stream), 0xffff);
}

TEST_F(Streams, LineBufferingAndReopeningFlush) {
    const StreamPtr stream = sopen(path_, "w");
    sputs("one", *stream);
    stream->set_flags(kStreamLineBuffered);
    // "one" was already waiting when the flag was set; the line end sends it along, while the "2"
    // stays in the buffer until the reopening.
    for (const char c : {'\n', '2'}) sputc(c, *stream);
    EXPECT_EQ(environment_.read("file"), "one\n");

    EXPECT_FALSE(sreopen("${QRV}/no/file", "w", *stream));
    EXPECT_TRUE(sreopen("${QRV}/file", "r", *stream));
    EXPECT_EQ(sread_all(*stream), "one\n2");
}

/// A file in memory that counts how often it is asked to seek.
class CountedSeeks : public StreamTransport {
public:
    explicit CountedSeeks(std::string bytes) : bytes_(std::move(bytes)) {}

    int64_t read(void* destination, size_t length) override {
        const size_t count = std::min(length, bytes_.size() - position_);
        std::memcpy(destination, bytes_.data() + position_, count);
        position_ += count;
        return static_cast<int64_t>(count);
    }
    int64_t write(const void*, size_t) override { return -1; }
    int64_t seek(int64_t offset, int whence) override {
        ++seeks;
        position_ = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position_ : bytes_.size()) + offset;
        return static_cast<int64_t>(position_);
    }

    int seeks = 0;

private:
    std::string bytes_;
    size_t position_ = 0;
};

TEST_F(Streams, TheEndOfAShortFillIsFoundWithoutSeeking) {
    auto owned = std::make_unique<CountedSeeks>("abcdefghij");
    CountedSeeks& file = *owned;
    const StreamPtr stream = scbopen(std::move(owned), "r", 0, 64);
    EXPECT_EQ(sgetc(*stream), 'a');
    EXPECT_EQ(stell(*stream), 1);  // learns where the transport stands
    EXPECT_EQ(sseek(*stream, 0, SEEK_END), 10);
    // One seek in all, made by stell. Ten bytes into a buffer of 64 were a short fill, so the end
    // is known to be at 10.
    EXPECT_EQ(file.seeks, 1);
    EXPECT_EQ(stell(*stream), 10);
    EXPECT_EQ(sgetc(*stream), -1);
    EXPECT_TRUE(stream->at_end());

    // A full last fill, or another offset, leaves the end to the transport.
    const StreamPtr full = scbopen(std::make_unique<CountedSeeks>("abcdefghij"), "r", 0, 4);
    EXPECT_EQ(sgetc(*full), 'a');
    EXPECT_EQ(sseek(*full, 0, SEEK_END), 10);
    EXPECT_EQ(sseek(*full, -2, SEEK_END), 8);
    // The first fill took 4 bytes into a buffer of 4 and tells nothing of the end, so both calls
    // had to ask the transport.
    EXPECT_EQ(static_cast<CountedSeeks&>(full->transport()).seeks, 2);
    EXPECT_EQ(sgetc(*full), 'i');
}

TEST_F(Streams, AppendingReadsAtMostTheCountAndWhatIsThere) {
    environment_.write("file", std::string(10000, 'x') + "end");
    const StreamPtr stream = sopen(path_, "r");
    std::string bytes = "head";
    EXPECT_TRUE(sread_append(*stream, bytes, 4));
    EXPECT_EQ(bytes, "headxxxx");
    // This is 3 GiB, beyond a signed 32-bit count and far beyond the file: 9999 bytes are left,
    // which makes 8 + 9999 = 10007. Finding less than asked is no failure.
    EXPECT_TRUE(sread_append(*stream, bytes, size_t{3} << 30));
    EXPECT_EQ(bytes.size(), 10007u);
    EXPECT_THAT(bytes, testing::EndsWith("xend"));
    EXPECT_TRUE(sread_append(*stream, bytes, 1));
    EXPECT_EQ(bytes.size(), 10007u);
}

TEST_F(Streams, LocksKeepOtherProcessesOutOfTheirRegionOnly) {
    environment_.write("file", std::string(100, 'x'));
    // The answer comes from a child process that opens the file itself and tries a region of one
    // byte; its errno comes back through wait.
    const auto other_can_lock = [&](StreamLock type, int64_t offset) {
        return test::ForkedProcess([&] {
                   return stream_lock(*sopen(path_, "r+"), type, offset, 1) == 0 ? 0 : errno;
               }).wait() != EACCES;
    };
    StreamPtr stream = sopen(path_, "r+");
    ASSERT_EQ(stream_lock(*stream, StreamLock::kShared, 0, 60), 0);
    // Replaces the shared lock where the two meet. Shared is then 0 to 29, exclusive 30 to 39 and
    // 50 to 69 once 40 to 49 are freed, and the last call, counted back from byte 95, takes 90 to
    // 94.
    ASSERT_EQ(stream_lock(*stream, StreamLock::kExclusive, 30, 40), 0);
    ASSERT_EQ(stream_unlock(*stream, StreamLock::kShared, 40, 10), 0);
    ASSERT_EQ(al_fcntl(sfileno(*stream), kSetLock, platform::LockType::kExclusive, {-5, -5, SEEK_END}), 0);

    for (const int64_t offset : {29, 40, 49, 70, 89, 95})
        EXPECT_TRUE(other_can_lock(StreamLock::kShared, offset)) << offset;
    for (const int64_t offset : {30, 39, 50, 69, 90, 94})
        EXPECT_FALSE(other_can_lock(StreamLock::kShared, offset)) << offset;
    EXPECT_FALSE(other_can_lock(StreamLock::kExclusive, 0));
    EXPECT_EQ(stream_lock(*stream, StreamLock::kShared, 0, 0), -1);

    sclose(stream);
    EXPECT_TRUE(other_can_lock(StreamLock::kExclusiveFile, 0));
}

TEST_F(Streams, OnlySettingALockOfAKnownTypeIsUnderstood) {
    log_set_progname("prog", kLogFile);
    environment_.write("file", std::string(100, 'x'));
    const StreamPtr stream = sopen(path_, "r+");
    constexpr int kGetLock = 5;
    EXPECT_EQ(al_fcntl(sfileno(*stream), kGetLock, platform::LockType::kShared), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(al_fcntl(sfileno(*stream), kSetLock, static_cast<platform::LockType>(3)), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_THAT(environment_.logs(), HasSubstr("Unsupported action 3"));

    // The last ten bytes, and the twenty before byte 100 counted backwards, are the same region here.
    ASSERT_EQ(al_fcntl(sfileno(*stream), kSetLock, platform::LockType::kExclusive, {-10, 10, SEEK_END}), 0);
    const auto other_gets = [&](platform::Region region) {
        return test::ForkedProcess([&] {
                   return al_fcntl(sfileno(*sopen(path_, "r")), kSetLock, platform::LockType::kShared, region) == 0
                              ? 0
                              : errno;
               })
            .wait();
    };
    EXPECT_EQ(other_gets({89, 1}), 0);
    EXPECT_EQ(other_gets({90, 1}), EACCES);
    // Counted back from 100, this is 80 to 99 and meets the lock on 90 to 99; the next region is
    // 80 to 89 and does not.
    EXPECT_EQ(other_gets({100, -20}), EACCES);
    EXPECT_EQ(other_gets({90, -10}), 0);
}

TEST_F(Streams, ALogLockThatStaysTakenIsGivenUpAndAFaultyOneIsTold) {
    environment_.write("file", "x");
    StreamPtr holder = sopen(path_, "r+");
    ASSERT_EQ(al_fcntl(sfileno(*holder), kSetLock, platform::LockType::kExclusive), 0);
    const StreamPtr log = sopen(path_, "r+");
    // A message matters more than the order of lines: after waiting in vain it is written without the lock.
    EXPECT_EQ(lock_handling(true, sfileno(*log), true), 0);
    // The 0 above did not mean a lock: holder still has the file. Both streams are in one process,
    // so a lock here belongs to the opened file and not to the process.
    EXPECT_EQ(al_fcntl(sfileno(*log), kSetLock, platform::LockType::kExclusive), -1);
    sclose(holder);
    EXPECT_EQ(lock_handling(true, sfileno(*log), true), 0);
    EXPECT_EQ(al_fcntl(sfileno(*sopen(path_, "r")), kSetLock, platform::LockType::kShared), -1);
    EXPECT_EQ(lock_handling(false, sfileno(*log), true), 0);

    testing::internal::CaptureStderr();
    EXPECT_EQ(lock_handling(true, -1, true), -1);
    EXPECT_EQ(lock_handling(false, -1, false), -1);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_THAT(told, HasSubstr("\a\rlock problem; lock type 2 errno 9: lock_handling: "));
    EXPECT_THAT(told, HasSubstr("WARNING: log file may be in disarray\n"));
    EXPECT_THAT(told, HasSubstr("lock type 0 errno 9"));
    EXPECT_EQ(told.find("disarray"), told.rfind("disarray"));
}

TEST(MemoryStreams, GrowAsTheyWereToldTo) {
    // With step 0 the room doubles, from 100 to 200. Otherwise it is rounded up to a multiple of
    // step: 101 bytes with step 30 make 120, not 130. Where initial and step are both 0, 5000
    // bytes get 8192.
    const struct {
        size_t initial, step, first, second, capacity;
    } cases[] = {{0, 0, 1, 0, 4096},
                 {0, 0, 5000, 0, 8192},
                 {1000, 1000, 2500, 0, 3000},
                 {100, 0, 100, 1, 200},
                 {100, 30, 100, 1, 120}};
    for (const auto& [initial, step, first, second, capacity] : cases) {
        const StreamPtr stream = smemopen("w", initial, step);
        sputs(std::string(first, 'a'), *stream);
        sputs(std::string(second, 'b'), *stream);
        EXPECT_EQ(smem_capacity(*stream), capacity);
        EXPECT_EQ(smem_contents(*stream), std::string(first, 'a') + std::string(second, 'b'));
    }
    const StreamPtr stream = smemopen("w+");
    EXPECT_EQ(sseek(*stream, 2, SEEK_SET), 2);
    sputc('x', *stream);
    // The seek left a gap that reads as zeros; the length is given because a plain literal would
    // end at the first of them.
    EXPECT_EQ(smem_contents(*stream), std::string_view("\0\0x", 3));
    EXPECT_EQ(sseek(*stream, -4, SEEK_END), -1);

    const StreamPtr empty = smemopen("w", 0, 1000);
    EXPECT_EQ(sseek(*empty, 0, SEEK_SET), 0);
    EXPECT_EQ(smem_capacity(*empty), 0u);
    EXPECT_EQ(sseek(*empty, 100, SEEK_SET), 100);
    EXPECT_EQ(smem_capacity(*empty), 4096u);
    EXPECT_EQ(sseek(*smemopen("r"), 100, SEEK_SET), -1);
}

TEST(MemoryStreams, AFixedOneEndsInAnError) {
    // The stream works in this string's own bytes, so the string must outlive it.
    std::string bytes = "abcd";
    const StreamPtr stream = smemopen_fixed(bytes, "r+");
    EXPECT_EQ(sgetc(*stream), 'a');
    // Three bytes fit after the "a", and they stay written although the call fails.
    EXPECT_EQ(sputs("12345", *stream), -1);
    EXPECT_EQ(bytes, "a123");

    sseek(*stream, 2, SEEK_SET);
    char read[8];
    EXPECT_EQ(sread(read, sizeof read, *stream), 2);
    // The read got 2 of 8 bytes and leaves the stream failed but not at its end; the next sgetc,
    // which finds nothing, sets the end.
    EXPECT_TRUE(stream->failed() && !stream->at_end());
    EXPECT_EQ(sgetc(*stream), -1);
    EXPECT_TRUE(stream->at_end());
}

}  // namespace
}  // namespace tarv
