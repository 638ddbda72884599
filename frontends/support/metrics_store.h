// The front end's metrics (base units, screen size), measured on its own thread and read by
// the model from any thread.
#pragma once

#include <mutex>

#include "platform/frontend.h"

namespace vxt {

class MetricsStore {
 public:
  void store(const frontend::Metrics& metrics) {
    std::lock_guard<std::mutex> lock(mutex_);
    metrics_ = metrics;
  }
  frontend::Metrics load() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return metrics_;
  }

 private:
  mutable std::mutex mutex_;
  frontend::Metrics metrics_;
};

}  // namespace vxt
