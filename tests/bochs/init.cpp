// The first and only process of the emulated machine that
// tests/bochs/run.sh boots: it runs the test program of the initramfs on
// the serial console, prints its verdict, and powers the machine off.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/io.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Bochs powers off when "Shutdown" is written to this port, which needs no
// ACPI driver in the kernel.
constexpr unsigned short shutdown_port = 0x8900;

[[noreturn]] void power_off()
{
    // The serial port sends at its own pace in the emulator's time: the
    // output is through it before the machine stops.
    std::fflush(nullptr);
    tcdrain(1);
    sync();
    if (ioperm(shutdown_port, 1, 1) == 0) {
        for (const char* c = "Shutdown"; *c != '\0'; ++c) {
            outb(static_cast<unsigned char>(*c), shutdown_port);
        }
    }
    reboot(RB_POWER_OFF);
    for (;;) {
        pause();
    }
}

} // namespace

int main()
{
    mount("devtmpfs", "/dev", "devtmpfs", 0, nullptr);
    mount("proc", "/proc", "proc", 0, nullptr);
    mount("tmpfs", "/tmp", "tmpfs", 0, nullptr);
    const int console = open("/dev/console", O_RDWR);
    if (console >= 0) {
        dup2(console, 0);
        dup2(console, 1);
        dup2(console, 2);
    }
    setenv("TMPDIR", "/tmp", 1);
    std::printf("testdata-bochs: starting the tests\n");
    std::fflush(nullptr);
    // The command line comes from the file /args, one argument a line.
    char* args[16] = {};
    int count = 0;
    if (FILE* file = std::fopen("/args", "r")) {
        static char lines[16][256];
        while (count < 15 && std::fgets(lines[count], sizeof lines[count], file) != nullptr) {
            lines[count][std::strcspn(lines[count], "\n")] = '\0';
            args[count] = lines[count];
            ++count;
        }
        std::fclose(file);
    }
    // And its environment from /environment, NAME=VALUE a line.
    if (FILE* file = std::fopen("/environment", "r")) {
        static char lines[16][256];
        for (int k = 0; k < 16 && std::fgets(lines[k], sizeof lines[k], file) != nullptr; ++k) {
            lines[k][std::strcspn(lines[k], "\n")] = '\0';
            putenv(lines[k]);
        }
        std::fclose(file);
    }
    int status = -1;
    if (count > 0) {
        const pid_t child = fork();
        if (child == 0) {
            execv(args[0], args);
            std::perror(args[0]);
            _exit(127);
        }
        if (child > 0) {
            waitpid(child, &status, 0);
        }
    }
    const bool passed = status == 0;
    std::printf("testdata-bochs: %s (status %d)\n", passed ? "PASSED" : "FAILED", status);
    power_off();
}
