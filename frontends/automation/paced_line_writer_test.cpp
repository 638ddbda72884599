// The paced writer against a sink of the test's own that can hold a write, so that lines pile
// up behind it exactly as they would behind a driver that reads slowly.
#include "frontends/automation/paced_line_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vxt {
namespace {

// One sink for the whole binary: the writer takes a plain function.
struct Sink {
  std::mutex mutex;
  std::condition_variable changed;
  std::string written;
  int writes = 0;
  bool hold = false;     // the next write waits until released
  bool holding = false;  // a write is waiting now
  bool gone = false;     // the reader has gone
};
Sink sink;

bool sink_write(const std::string& text) {
  std::unique_lock<std::mutex> lock(sink.mutex);
  if (sink.hold) {
    sink.holding = true;
    sink.changed.notify_all();
    sink.changed.wait(lock, [] { return !sink.hold; });
    sink.holding = false;
  }
  if (sink.gone) return false;
  sink.written += text;
  ++sink.writes;
  sink.changed.notify_all();
  return true;
}

std::string format(const ProgressLine& p) {
  return "progress " + std::to_string(p.window) + "/" + std::to_string(p.control) + " " +
         std::to_string(p.pos);
}

class PacedLineWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard<std::mutex> lock(sink.mutex);
    sink.written.clear();
    sink.writes = 0;
    sink.hold = false;
    sink.gone = false;
    // Each writer's thread runs for the rest of the process, so the writer lives as long.
    writer_ = new PacedLineWriter(sink_write, format, std::chrono::milliseconds(10));
    writer_->start();
  }

  // The next write is held; returns once the writer sits in it with `first` written.
  void hold_the_writer_in(const std::string& first) {
    {
      std::lock_guard<std::mutex> lock(sink.mutex);
      sink.hold = true;
    }
    writer_->put(first);
    std::unique_lock<std::mutex> lock(sink.mutex);
    sink.changed.wait(lock, [] { return sink.holding; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(sink.mutex);
    sink.hold = false;
    sink.changed.notify_all();
  }
  std::string written() {
    std::lock_guard<std::mutex> lock(sink.mutex);
    return sink.written;
  }

  PacedLineWriter* writer_ = nullptr;
};

TEST_F(PacedLineWriterTest, LinesGoOutInOrderAndTheLastWaitsForAll) {
  for (int i = 0; i < 50; ++i) writer_->put("line " + std::to_string(i));
  writer_->finish("exit");
  std::string expected;
  for (int i = 0; i < 50; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(written(), expected + "exit\n") << "finish returns only once everything is out";
}

TEST_F(PacedLineWriterTest, AnUnwrittenProgressLineTakesTheNewestPositionAndMovesBehind) {
  hold_the_writer_in("open 1");
  writer_->put_progress({1, 1010, 0, 100, 1});
  writer_->put_progress({2, 1010, 0, 100, 7});  // another window's bar is its own line
  writer_->put("caption 1");
  writer_->put_progress({1, 1010, 0, 100, 2});
  writer_->put_progress({1, 1010, 0, 100, 3});
  writer_->put("text 1");
  release();
  writer_->finish("exit");
  EXPECT_EQ(written(),
            "open 1\n"
            "progress 2/1010 7\n"
            "caption 1\n"
            "progress 1/1010 3\n"
            "text 1\n"
            "exit\n");
}

TEST_F(PacedLineWriterTest, AProgressLineAlreadyWrittenIsNotReplaced) {
  writer_->put_progress({1, 1010, 0, 100, 1});
  {
    std::unique_lock<std::mutex> lock(sink.mutex);
    sink.changed.wait(lock, [] { return sink.writes == 1; });
  }
  writer_->put_progress({1, 1010, 0, 100, 2});
  writer_->finish("exit");
  EXPECT_EQ(written(), "progress 1/1010 1\nprogress 1/1010 2\nexit\n");
}

TEST_F(PacedLineWriterTest, AReaderThatHasGoneReleasesTheLastLineAndTakesNoMore) {
  hold_the_writer_in("open 1");
  writer_->put("caption 1");
  {
    std::lock_guard<std::mutex> lock(sink.mutex);
    sink.gone = true;
  }
  release();
  writer_->finish("exit");  // must return although nothing can be written
  writer_->put("after");
  EXPECT_EQ(written(), "");
}

}  // namespace
}  // namespace vxt
