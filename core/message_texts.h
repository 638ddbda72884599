// The texts of the wizard's message windows, each exactly as the person reads it. They live
// together so that a change to any of them is a change to this one file.
#pragma once

namespace vxt {

// Failure reports (report_failure); the process ends after each.
constexpr const char* winsock_failure_text = "Upgrade Failed: Winsock init error";
constexpr const char* no_response_failure_text = "Upgrade Failed: No Response From VXT";
constexpr const char* user_abort_failure_text = "Upgrade Failed: User Abort";
constexpr const char* device_not_found_failure_text =
    "Recovery Failed: Cannot find the specified device!";
constexpr const char* http_socket_failure_text = "Upgrade Failed: Can't open HTTP socket";
constexpr const char* http_bind_failure_text = "Upgrade Failed: Can't bind HTTP socket";
constexpr const char* http_connect_failure_text = "Upgrade Failed: Can't connect to VXT";
constexpr const char* listener_memory_failure_text =
    "Upgrade Failed: Can't malloc for TFTP listener";
constexpr const char* listener_socket_failure_text =
    "Upgrade Failed: Can't create TFTP listener socket";
constexpr const char* listener_bind_failure_text =
    "Upgrade Failed: Can't bind TFTP listener socket";
constexpr const char* session_memory_failure_text = "Upgrade Failed: Can't malloc for TFTP session";
constexpr const char* upload_incomplete_failure_text = "Upgrade Failed: Firmware Upload Incomplete";
constexpr const char* no_response_after_upload_failure_text =
    "Upgrade Failed: VXT not responding after firmware upload";

// Plain message windows that leave the process running.
constexpr const char* error_title = "Error";
constexpr const char* invalid_address_text = "Invalid IP Address";
constexpr const char* listener_group_text = "setsockopt";
// The recovery socket's set-up failures; %d is the socket layer's error number.
constexpr const char* recovery_allocate_failure_format = "Allocating socket failed! Error: %d";
constexpr const char* recovery_non_blocking_failure_format =
    "Set socket Non-blocking failed! Error: %d";
constexpr const char* recovery_bind_failure_format = "Binding socket failed! Error: %d";
constexpr const char* recovery_group_failure_format = "setsockopt failed! Error: %d";
// A recovery request that did not go out whole; the title is in small letters.
constexpr const char* sending_error_title = "error";
constexpr const char* sending_error_text = "Sending error";

}  // namespace vxt
