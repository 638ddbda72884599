// Every message window the wizard can show, with the title it has and the text a person reads:
// the tests that lay out or draw message windows go through this one list, so a new message
// is checked on every front end at once. Header-only, for the Windows test programs too.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/message_texts.h"
#include "core/report_failure.h"

namespace vxt {

struct ShownMessage {
  std::string title;
  std::string text;
  // A failure report (report_failure): task-modal, the process ends after it.
  bool is_failure() const { return title == failure_title; }
};

// The socket error number put in where a text has one: 10048, an address already in use.
inline std::vector<ShownMessage> shown_messages() {
  std::vector<ShownMessage> messages;
  for (const char* failure :
       {winsock_failure_text, no_response_failure_text, user_abort_failure_text,
        device_not_found_failure_text, http_socket_failure_text, http_bind_failure_text,
        http_connect_failure_text, listener_memory_failure_text, listener_socket_failure_text,
        listener_bind_failure_text, session_memory_failure_text, upload_incomplete_failure_text,
        no_response_after_upload_failure_text}) {
    messages.push_back({failure_title, failure});
  }
  messages.push_back({error_title, invalid_address_text});
  messages.push_back({error_title, listener_group_text});
  for (const char* format : {recovery_allocate_failure_format, recovery_non_blocking_failure_format,
                             recovery_bind_failure_format, recovery_group_failure_format}) {
    char text[96];
    std::snprintf(text, sizeof text, format, 10048);
    messages.push_back({error_title, text});
  }
  messages.push_back({sending_error_title, sending_error_text});
  return messages;
}

}  // namespace vxt
