/*
 * Builds the user-facing texts of the network exceptions and turns C library errno values into the
 * Windows-numbered socket errors users know. SocketErrorCodeFromErrno maps the number,
 * SocketErrorText picks its text, and RaiseSocketError throws both as an EIdSocketError.
 */
#include "NetErrors.h"

#include <cerrno>
#include <cstring>

std::string FormatSeconds(int ms) {
  // Whole seconds print without a fraction, singular only for 1000. Any other time prints one
  // truncated tenth: 1250 gives 1 and 250 / 100 = 2, so "1.2 seconds".
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
  return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + " seconds";
}

EIdSocketError::EIdSocketError(int code, const std::string& text)
    : EIdException("Socket Error # " + std::to_string(code) + "\r\n" + text), code_(code) {}

EIdExchangeTimeout::EIdExchangeTimeout(int limitMs)
    : EIdException("Answer too slow: the server took more than " + FormatSeconds(limitMs) +
                   " to send its answer.") {}

EIdSlowAnswer::EIdSlowAnswer(size_t bytes, int windowMs)
    : EIdException("Answer too slow: the server sent less than " + std::to_string(bytes) +
                   " bytes in " + FormatSeconds(windowMs) + ".") {}

EIdAnswerTooLong::EIdAnswerTooLong(size_t limit)
    : EIdException("Answer too long: the server sent more than " + std::to_string(limit) +
                   " bytes.") {}

int SocketErrorCodeFromErrno(int err) {
  switch (err) {
    case ECONNREFUSED:
      return kSocketErrorConnectionRefused;
    case ETIMEDOUT:
      return kSocketErrorTimedOut;
    case EHOSTUNREACH:
      return kSocketErrorHostUnreachable;
    case ECONNRESET:
    // A reset and a broken pipe on send both report as 10054.
    case EPIPE:
      return kSocketErrorConnectionReset;
    // Any other errno passes through unchanged, and SocketErrorText then shows its strerror text.
    default:
      return err;
  }
}

std::string SocketErrorText(int code) {
  switch (code) {
    case kSocketErrorHostNotFound:
      return "Host not found.";
    case kSocketErrorConnectionRefused:
      return "Connection refused.";
    case kSocketErrorTimedOut:
      return "Connection timed out.";
    case kSocketErrorHostUnreachable:
      return "No route to host.";
    case kSocketErrorConnectionReset:
      return "Connection reset by peer.";
    default:
      return std::strerror(code);
  }
}

void RaiseSocketError(int code) { throw EIdSocketError(code, SocketErrorText(code)); }

void RaiseSocketErrorFromErrno(int err) { RaiseSocketError(SocketErrorCodeFromErrno(err)); }
