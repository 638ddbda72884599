/*
 * Serves the firmware image by stop-and-wait: transfer_image sends the option acknowledgement,
 * then each DATA block once the previous packet's acknowledgement is accepted, and resends the
 * current packet after a period without one. prepare_tftp_session must run first, because the
 * transfer relies on the counts and zeroed counters it sets. One packet buffer carries every
 * datagram in and out, so each send overwrites what was received.
 */
#include "tftp/tftp_session.h"

#include <cstdio>
#include <cstring>

#include "core/session_state.h"
#include "platform/clock.h"
#include "tftp/poll_slot.h"

namespace vxt {

void send_option_ack(Socket socket, unsigned char* packet, const Ipv4Endpoint& destination,
                     std::uint32_t image_size) {
  const int length = build_option_ack(packet, image_size);
  socket_send_to_endpoint(socket, packet, length, destination);
}

void send_data_block(Socket socket, unsigned char* packet, const unsigned char* data, int length,
                     std::uint32_t block, const Ipv4Endpoint& destination) {
  const int size = build_data_block(packet, data, length, block);
  socket_send_to_endpoint(socket, packet, size, destination);
}

void prepare_tftp_session(TftpSession* s, std::uint32_t image_size) {
  s->current_block = 0;
  s->bytes_acked = 0;
  s->current_size = 0;
  s->image_size = image_size;
  // A size that is a multiple of 512 ends with an empty block: 1500 bytes gives 3 blocks, the last
  // of 476 bytes; 512 gives 2, the last of 0.
  s->block_count = image_size / tftp_block_size + 1;
  s->last_block_size = static_cast<std::int32_t>(image_size % tftp_block_size);
}

bool transfer_image(TftpSession* s, const unsigned char* image, Window* window) {
  Ipv4Endpoint destination;
  // Packets go to the group address when one is set, but acknowledgements count only from the
  // peer's own endpoint.
  make_ipv4_endpoint(s->group_address != 0 ? s->group_address : s->peer_address, s->peer_port,
                     &destination);
  Ipv4Endpoint peer;
  make_ipv4_endpoint(s->peer_address, s->peer_port, &peer);
  const unsigned char* send_position = image;

  send_option_ack(s->socket, s->packet, destination, s->image_size);
  int polls = 0;
  int periods = 0;
  PollSlot slot;
  for (;;) {
    Ipv4Endpoint source{0, 0};
    const int received =
        socket_receive_from_endpoint(s->socket, s->packet, tftp_receive_limit, &source);
    switch (classify_session_datagram(received, s->packet, source, peer, s->current_block)) {
      case SessionDatagram::nothing:
        // Every empty receive takes one window event: acknowledgements that come back within
        // the millisecond must not keep Cancel waiting until the image is out.
        poll_event(window);
        break;
      case SessionDatagram::foreign_source:
      case SessionDatagram::not_an_ack:
        break;
      case SessionDatagram::other_block_ack:
        continue;  // duplicates and stale ones are drained without a pause or a count
      case SessionDatagram::expected_ack: {
        // Block 0 stands for the option acknowledgement, so its acknowledgement leads to block 1
        // and adds the still-zero current_size.
        s->current_block += 1;
        s->bytes_acked += s->current_size;
        periods = 0;
        polls = 0;
        end_poll_slot(&slot);
        set_progress_position(window, progress_indicator, static_cast<int>(s->current_block));
        char caption[96];
        std::snprintf(caption, sizeof caption, "Uploading Firmware to VXT@%s %d/%d Bytes",
                      session.device_label, s->bytes_acked, static_cast<int>(s->image_size));
        set_caption(window, caption);
        // After the last block's acknowledgement, current_block is block_count + 1.
        if (s->current_block > s->block_count) return true;
        s->current_size = s->current_block == s->block_count ? s->last_block_size : tftp_block_size;
        // 1500 bytes go out from offsets 0, 512 and 1024.
        if (s->current_block != 1) send_position += tftp_block_size;
        send_data_block(s->socket, s->packet, send_position, s->current_size, s->current_block,
                        destination);
        continue;
      }
    }
    if (!wait_out_poll_slot(s->socket, &slot)) continue;  // something arrived: take it now
    // Both counters restart at each accepted acknowledgement, so the 30 periods of 100 waits count
    // from the last progress.
    if (++polls < polls_per_period) continue;
    // Failing before the resend means a silent device gets the current packet 30 times.
    if (++periods >= periods_before_giving_up) return false;
    if (s->current_block == 0) {
      send_option_ack(s->socket, s->packet, destination, s->image_size);
    } else {
      send_data_block(s->socket, s->packet, send_position, s->current_size, s->current_block,
                      destination);
    }
    polls = 0;
  }
}

void settle_wait(Window* window) {
  const std::uint32_t start_tick = clock_ms() >> 5;
  set_progress_range(window, progress_indicator, settle_ticks);
  set_progress_position(window, progress_indicator, 0);
  char caption[64];
  std::snprintf(caption, sizeof caption, "Updating Firmware to VXT@%s", session.device_label);
  set_caption(window, caption);
  for (;;) {
    std::uint32_t tick = clock_ms() >> 5;
    // The wrap is 2^27 ticks: a start at tick 2^27 - 1 and a reading of 31 give 32 ticks elapsed.
    if (tick < start_tick) tick += 1u << 27;  // the 32-bit clock wrapped
    set_progress_position(window, progress_indicator, static_cast<int>(tick - start_tick));
    // Every pending event is taken, so Cancel works during the wait.
    while (poll_event(window)) {
    }
    if (tick >= start_tick + settle_ticks) return;
    sleep_ms(32);
  }
}

}  // namespace vxt
