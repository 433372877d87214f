// Runs an ATmega2560 firmware in simavr with its UART 0 on a pseudo-terminal
// (its name is the first line on standard output) and every byte the firmware
// sends on UART 1 going to standard output. Ends after `seconds` of wall time.
//
// The terminal stands for a serial line at 115200 baud (or the BAUD given after
// SECONDS, as the firmware was built for): each byte written to it
// reaches UART 0 no sooner than a byte time after the one before, and the pauses
// between the writes are kept in simulated time, however fast or slow the
// simulation runs against the wall clock. A pause is measured from the check of
// the terminal before the earlier write was seen to the check that saw the
// later one, so it may come out longer than it was, never shorter. simavr's
// UART holds 64 received bytes and takes them a little slower than 115200 baud
// brings them (its byte time counts a parity bit), so while they are full the
// line waits, as one with flow control would; a real board's UART holds 2 and
// loses the rest, so a sender's pause that falls short shows on a real board,
// not here.
#define _GNU_SOURCE
#include <fcntl.h>
#include <simavr/avr_uart.h>
#include <simavr/sim_avr.h>
#include <simavr/sim_elf.h>
#include <simavr/sim_irq.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static int ready = 0;
static FILE* out;  // the real standard output; simavr's own messages go to standard error
static void on_output(struct avr_irq_t* irq, uint32_t value, void* param) {
  (void)irq;
  (void)param;
  unsigned char byte = (unsigned char)value;
  fwrite(&byte, 1, 1, out);
  fflush(out);
}
static void on_xon(struct avr_irq_t* irq, uint32_t value, void* param) {
  (void)irq;
  (void)param;
  if (value) ready = 1;
}
static void on_xoff(struct avr_irq_t* irq, uint32_t value, void* param) {
  (void)irq;
  (void)param;
  if (value) ready = 0;
}

static double seconds_since(const struct timespec* start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start->tv_sec) + (now.tv_nsec - start->tv_nsec) / 1e9;
}

// What the terminal gave: the bytes, and for each read the wall-clock window
// (from the check before to the check that saw it) its bytes were written in.
enum { QueueBytes = 1 << 20, QueueReads = 1 << 16 };
static unsigned char queue[QueueBytes];
static struct {
  size_t end;
  double earliest, latest;
} reads[QueueReads];

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: %s FIRMWARE.elf SECONDS [BAUD]\n", argv[0]);
    return 2;
  }
  const double baud = argc == 4 ? atof(argv[3]) : 115200;
  out = fdopen(dup(1), "w");
  dup2(2, 1);
  elf_firmware_t firmware = {0};
  if (elf_read_firmware(argv[1], &firmware) != 0) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  avr_t* avr = avr_make_mcu_by_name("atmega2560");
  if (!avr) return 1;
  avr_init(avr);
  avr->frequency = 16000000;
  avr_load_firmware(avr, &firmware);

  uint32_t flags = 0;
  avr_ioctl(avr, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
  flags &= ~(AVR_UART_FLAG_STDIO | AVR_UART_FLAG_POLL_SLEEP);
  avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
  avr_ioctl(avr, AVR_IOCTL_UART_GET_FLAGS('1'), &flags);
  flags &= ~(AVR_UART_FLAG_STDIO | AVR_UART_FLAG_POLL_SLEEP);
  avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('1'), &flags);
  avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('1'), UART_IRQ_OUTPUT),
                          on_output, NULL);
  avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON), on_xon,
                          NULL);
  avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF),
                          on_xoff, NULL);
  avr_irq_t* input = avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);

  int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return 1;
  fprintf(out, "%s\n", ptsname(terminal));
  fflush(out);

  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const double limit = atof(argv[2]);
  const double byte_cycles = 16000000.0 * 10 / baud;  // start, 8 data and stop bits
  size_t have = 0, taken = 0, read_count = 0, current = 0;
  double last_check = 0, read_due = 0, byte_due = 0;
  for (unsigned long step = 0;; ++step) {
    int state = avr_run(avr);
    if (state == cpu_Done || state == cpu_Crashed) return 1;
    // The terminal is checked every few hundred instructions, never once an instruction.
    if (step % 256 == 0) {
      const double now = seconds_since(&start);
      if (have < QueueBytes && read_count < QueueReads) {
        const ssize_t n = read(terminal, queue + have, QueueBytes - have);
        if (n > 0) {
          have += (size_t)n;
          reads[read_count].end = have;
          reads[read_count].earliest = last_check;
          reads[read_count].latest = now;
          ++read_count;
        }
      }
      last_check = now;
      if (now > limit) return 0;
    }
    if (taken == have) continue;
    const double cycle = (double)avr->cycle;
    if (current < read_count && taken == (current ? reads[current - 1].end : 0)) {
      // The first byte of a read: due the pause since the last read after that one.
      read_due = current == 0 ? cycle
                              : read_due + (reads[current].latest - reads[current - 1].earliest) *
                                               16000000.0;
      if (byte_due < read_due) byte_due = read_due;
      ++current;
    }
    if (cycle < byte_due || !ready) continue;
    avr_raise_irq(input, queue[taken++]);
    byte_due += byte_cycles;
  }
}
