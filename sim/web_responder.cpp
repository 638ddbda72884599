/*
 * Turns one raw HTTP request head into the device's complete web reply, as bytes plus a summary,
 * an optional rule name and an optional upgrade command. respond() works through a fixed order: an
 * over-long head, the strict head check, parsing, the three early web faults, digest
 * authentication when a password is set, and then routing to the information page, the upgrade
 * command or 404. Every byte reply is built by response(), so the status line, Content-Length and
 * Connection: close are written in one place. The authenticator keeps nonce state across calls on
 * the same WebResponder.
 */
#include "sim/web_responder.h"

#include "sim/http_request.h"
#include "sim/info_page.h"
#include "sim/strict_request.h"
#include "sim/udp_socket.h"

namespace sim {

std::optional<UpgradeCommand> parse_upgrade_target(const std::string& target) {
  const std::string prefix = "/admin/upgrade?tftp://";
  if (target.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const std::size_t colon = target.find(':', prefix.size());
  if (colon == std::string::npos) return std::nullopt;
  const auto address = parse_ipv4(target.substr(prefix.size(), colon - prefix.size()));
  const std::size_t slash = target.find('/', colon + 1);
  // The port must have one to five characters. The five-character limit also keeps the digit loop
  // below from overflowing before the 65535 check.
  if (!address || slash == std::string::npos || slash == colon + 1 || slash - colon - 1 > 5)
    return std::nullopt;
  unsigned long port = 0;
  for (std::size_t at = colon + 1; at < slash; ++at) {
    if (target[at] < '0' || target[at] > '9') return std::nullopt;
    port = port * 10 + static_cast<unsigned long>(target[at] - '0');
  }
  // The name runs from the slash to the end of the target. Requiring at least two characters
  // rejects a bare "/".
  const std::string name = target.substr(slash);
  if (port == 0 || port > 65535 || name.size() < 2 || name.size() > 255) return std::nullopt;
  return UpgradeCommand{*address, static_cast<std::uint16_t>(port), name};
}

namespace {

// Gives phrases only for the statuses used here. Any other configured error status goes out as
// "Error".
std::string reason_phrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

}  // namespace

WebResponder::WebResponder(const DeviceConfig& config, DigestAuthenticator::Clock clock)
    : config_(config), authenticator_(config.auth, std::move(clock)) {}

// extra_headers must already end in CR LF, because it is spliced in directly before Content-Type.
// The http10 fault changes only the version in the status line, not the headers.
WebReply WebResponder::response(int status, const std::string& reason, const std::string& body,
                                const std::string& extra_headers) const {
  WebReply reply;
  reply.status = status;
  reply.bytes = std::string(config_.web_faults.http10_status_line ? "HTTP/1.0 " : "HTTP/1.1 ") +
                std::to_string(status) + " " + reason + "\r\n" + extra_headers +
                "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body;
  reply.summary = std::to_string(status) + " " + reason;
  return reply;
}

WebReply WebResponder::respond(const std::string& head, bool too_long,
                               const DeviceIdentity& identity, bool busy) {
  // An over-long head is answered before any check or fault, so none of the faults can hide it.
  if (too_long) {
    WebReply reply = response(400, "Bad Request", status_page(400, "Bad Request"));
    reply.summary += " (request head too long)";
    return reply;
  }
  const auto refuse = [this](const std::string& rule) {
    WebReply reply = response(400, "Bad Request", status_page(400, "Bad Request"));
    reply.summary += " (refused: " + rule + ")";
    reply.rule = rule;
    return reply;
  };
  // Strict rules run on the raw head before parsing. A refusal carries the rule name, which the
  // server counts as a violation.
  if (!config_.lenient.http_head) {
    if (const auto rule = strict_head_violation(head)) return refuse(*rule);
  }
  const auto request = parse_http_request(head);
  if (!request) {
    WebReply reply = response(400, "Bad Request", status_page(400, "Bad Request"));
    reply.summary += " (malformed request)";
    return reply;
  }
  const WebFaults& faults = config_.web_faults;
  // These three faults take effect only after the head has parsed, and they are tried in this
  // order, so the first one set wins.
  if (faults.close_without_response) {
    WebReply reply;
    reply.action = WebReply::Action::close_silently;
    reply.summary = "closed without a response (fault)";
    return reply;
  }
  if (faults.no_answer) {
    WebReply reply;
    reply.action = WebReply::Action::hold;
    reply.summary = "no answer (fault)";
    return reply;
  }
  // This 401 is sent whether or not a password is configured.
  if (faults.unauthorized_without_challenge) {
    WebReply reply = response(401, "Unauthorized", status_page(401, "Unauthorized"));
    reply.summary += " without a challenge (fault)";
    return reply;
  }

  if (!config_.auth.password.empty()) {
    if (!config_.lenient.authorization) {
      // The head has passed the strict check, so the line is exactly "Authorization: ..." CR LF.
      const std::string name = "\r\nAuthorization: ";
      // The search is case-sensitive. When no exactly spelled header is found, the strict check is
      // skipped and verify() sees whatever the parser found, possibly nothing.
      const std::size_t at = head.find(name);
      if (at != std::string::npos) {
        const std::size_t begin = at + name.size();
        const std::string value = head.substr(begin, head.find("\r\n", begin) - begin);
        if (const auto rule = strict_authorization_violation(value, config_.auth))
          return refuse(*rule);
      }
    }
    const DigestVerdict verdict =
        authenticator_.verify(request->header("Authorization"), request->method, request->target);
    if (verdict != DigestVerdict::accepted) {
      const bool stale = verdict == DigestVerdict::stale_nonce;
      const std::string challenge = authenticator_.challenge(stale);
      WebReply reply = response(401, "Unauthorized", status_page(401, "Unauthorized"),
                                "WWW-Authenticate: " + challenge + "\r\n");
      // The summary tells the three refusals apart: a missing header, a stale nonce (naming the
      // fresh nonce), and any other failure.
      reply.summary += verdict == DigestVerdict::missing ? " (no credentials)"
                       : stale ? " (stale nonce, new nonce " + authenticator_.current_nonce() + ")"
                               : " (wrong credentials)";
      return reply;
    }
  }

  // The match is exact, so a query string such as "/admin/advanced?x" falls through to 404.
  if (request->method == "GET" && request->target == "/admin/advanced") {
    return response(
        200, "OK",
        information_page(identity, faults.page_size, faults.page_variant, faults.omitted_label));
  }
  // 15 is the length of "/admin/upgrade?". A target with that prefix but a bad command gets 400,
  // not 404, and that check comes before the upgrade faults.
  if (request->method == "GET" && request->target.compare(0, 15, "/admin/upgrade?") == 0) {
    const auto command = parse_upgrade_target(request->target);
    if (!command) {
      WebReply reply = response(400, "Bad Request", status_page(400, "Bad Request"));
      reply.summary += " (malformed upgrade command)";
      return reply;
    }
    if (faults.upgrade_close_without_response) {
      WebReply reply;
      reply.action = WebReply::Action::close_silently;
      reply.summary = "upgrade command closed without a response (fault)";
      return reply;
    }
    if (faults.upgrade_error_status != 0) {
      const int status = faults.upgrade_error_status;
      const std::string reason = reason_phrase(status);
      WebReply reply = response(status, reason, status_page(status, reason));
      reply.summary += " (upgrade command refused, fault)";
      return reply;
    }
    // Only a command that passes every earlier check carries the upgrade. A busy device answers
    // 503 without one.
    if (busy) {
      WebReply reply = response(503, "Service Unavailable", status_page(503, "Busy"));
      reply.summary += " (an upgrade is already under way)";
      return reply;
    }
    const std::string server = format_endpoint(command->server_address, command->server_port);
    WebReply reply = response(200, "OK", upgrade_page(server, command->file_name));
    reply.summary += " (upgrade from tftp://" + server + command->file_name + ")";
    reply.upgrade = command;
    return reply;
  }
  return response(404, "Not Found", status_page(404, "Not Found"));
}

}  // namespace sim
