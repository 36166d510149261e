#include "host/password_input.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace qiro::host {

bool ReadPasswordLine(std::string* password) {
    termios saved{};
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::cerr << "password: " << std::flush;
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    const bool read = static_cast<bool>(std::getline(std::cin, *password));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << "\n";
    }
    // getline removes only the newline, so CRLF input still ends in a carriage return.
    if (!password->empty() && password->back() == '\r') password->pop_back();
    return read;
}

}  // namespace qiro::host
