// The small window of a wait for a database another program holds locked:
// it names the database and the action that waits, and offers to stop
// waiting. While it is up the other windows repaint but take no input, so
// that nothing else starts on the database meanwhile. The window program
// installs it at start-up (install_lock_wait_host, platform/db.h).
#pragma once

#include <memory>
#include <string>

#include "platform/db.h"

class QLabel;
class QPushButton;
class QWidget;

namespace gorvo::platform {

inline constexpr const char* lock_wait_caption = "database locked";
inline constexpr const char* stop_waiting_caption = "stop waiting";

// "Another program holds the database <file> locked." and the action that
// waits ("saving the plot waits for it to let go."; gorvo when none is named).
std::string lock_wait_text(const std::string& file, const std::string& doing);

class lock_wait_window final : public lock_wait_host {
 public:
  lock_wait_window();
  ~lock_wait_window() override;

  void begin(const std::string& file, const std::string& doing) override;
  bool go_on() override;
  void end() override;

  // The window while a wait lasts, else nullptr.
  QWidget* window() const;

 private:
  std::unique_ptr<QWidget> window_;
  QLabel* text_ = nullptr;
  QPushButton* stop_ = nullptr;
  bool stopped_ = false;
  bool waiting_ = false;
  long long last_served_ms_ = -1;
};

}  // namespace gorvo::platform
