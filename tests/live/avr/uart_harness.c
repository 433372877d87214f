// Runs an ATmega2560 firmware in simavr with its UART 0 on a pseudo-terminal:
// bytes written to the terminal (its name is the first line on standard output)
// go into the UART as fast as the firmware takes them, and every byte the
// firmware sends goes to standard output. Ends after `seconds` of wall time.
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <simavr/avr_uart.h>
#include <simavr/sim_avr.h>
#include <simavr/sim_elf.h>
#include <simavr/sim_irq.h>

static int ready = 0;
static FILE* out;  // the real standard output; simavr's own messages go to standard error
static void on_output(struct avr_irq_t* irq, uint32_t value, void* param) {
  (void)irq; (void)param;
  unsigned char byte = (unsigned char)value;
  fwrite(&byte, 1, 1, out);
  fflush(out);
}
static void on_xon(struct avr_irq_t* irq, uint32_t value, void* param) { (void)irq; (void)value; (void)param; ready = 1; }
static void on_xoff(struct avr_irq_t* irq, uint32_t value, void* param) { (void)irq; (void)value; (void)param; ready = 0; }

int main(int argc, char** argv) {
  if (argc != 3) { fprintf(stderr, "usage: %s FIRMWARE.elf SECONDS\n", argv[0]); return 2; }
  out = fdopen(dup(1), "w");
  dup2(2, 1);
  elf_firmware_t firmware = {0};
  if (elf_read_firmware(argv[1], &firmware) != 0) { fprintf(stderr, "cannot read %s\n", argv[1]); return 1; }
  avr_t* avr = avr_make_mcu_by_name("atmega2560");
  if (!avr) return 1;
  avr_init(avr);
  avr->frequency = 16000000;
  avr_load_firmware(avr, &firmware);

  uint32_t flags = 0;
  avr_ioctl(avr, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
  flags &= ~(AVR_UART_FLAG_STDIO | AVR_UART_FLAG_POLL_SLEEP);
  avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
  avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), on_output, NULL);
  avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON), on_xon, NULL);
  avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF), on_xoff, NULL);
  avr_irq_t* input = avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);

  int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return 1;
  fprintf(out, "%s\n", ptsname(terminal));
  fflush(out);

  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const double limit = atof(argv[2]);
  unsigned char pending[256];
  ssize_t have = 0, next = 0;
  for (unsigned long step = 0;; ++step) {
    int state = avr_run(avr);
    if (state == cpu_Done || state == cpu_Crashed) return 1;
    // The terminal is read a buffer at a time, never once an instruction.
    if (next == have && step % 512 == 0) {
      have = read(terminal, pending, sizeof pending);
      if (have < 0) have = 0;
      next = 0;
    }
    if (ready && next < have) avr_raise_irq(input, pending[next++]);
    if (step % 100000 == 0) {
      clock_gettime(CLOCK_MONOTONIC, &now);
      if ((now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9 > limit) return 0;
    }
  }
}
