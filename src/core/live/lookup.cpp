#include "core/live/lookup.h"

#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

bool operator==(const TAddress& a, const TAddress& b) {
  return a.Family == b.Family && a.SocketType == b.SocketType && a.Protocol == b.Protocol &&
         a.Length == b.Length && std::memcmp(&a.Address, &b.Address, a.Length) == 0;
}

namespace {

// What the lookup found, or why it found nothing: getaddrinfo's answer, made
// into a live error.
TResult<std::vector<TAddress>> LookUpNow(const std::string& host, int port, int socketType) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = socketType;
  hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
  const std::string service = std::to_string(port);
  addrinfo* list = nullptr;
  int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (status == EAI_ADDRFAMILY || status == EAI_NONAME) {
    // Without a configured address AI_ADDRCONFIG hides even loopback; ask again.
    hints.ai_flags = AI_NUMERICSERV;
    status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  }
  if (status == EAI_SYSTEM) return LiveErrorOf(errno, "cannot resolve " + host);
  if (status != 0) {
    const TErrorKind kind = status == EAI_AGAIN ? TErrorKind::Unreachable : TErrorKind::UnknownHost;
    return TError{kind, "unknown host " + host + ": " + ::gai_strerror(status)};
  }
  std::vector<TAddress> found;
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    TAddress& address = found.emplace_back();
    address.Family = a->ai_family;
    address.SocketType = a->ai_socktype;
    address.Protocol = a->ai_protocol;
    address.Length = a->ai_addrlen;
    std::memcpy(&address.Address, a->ai_addr, a->ai_addrlen);
  }
  ::freeaddrinfo(list);
  if (found.empty()) return TError{TErrorKind::UnknownHost, "no address for " + host};
  return found;
}

}  // namespace

// One lookup on its thread, shared by the thread and whoever waits for it: the
// last of them to let go frees it.
struct TNameLookup::TPending {
  std::string Host;
  int Port = 0;
  int SocketType = 0;
  int DoneFd = -1;  // an eventfd, readable once the lookup has finished

  std::mutex Mutex;
  bool Done = false;
  TResult<std::vector<TAddress>> Result{TError{}};

  ~TPending() {
    if (DoneFd >= 0) ::close(DoneFd);
  }
  bool Finished() {
    const std::lock_guard<std::mutex> lock(Mutex);
    return Done;
  }
};

TResult<std::vector<TAddress>> TNameLookup::Find(const std::string& host, int port, int socketType,
                                                 TLiveClock::time_point deadline, int cancelFd) {
  const bool joins = pending_ && pending_->Host == host && pending_->Port == port &&
                     pending_->SocketType == socketType && !pending_->Finished();
  if (!joins) {
    auto pending = std::make_shared<TPending>();
    pending->Host = host;
    pending->Port = port;
    pending->SocketType = socketType;
    pending->DoneFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (pending->DoneFd < 0) return LiveErrorOf(errno, "cannot resolve " + host);
    // The thread starts with every signal blocked, so a signal meant to cut the
    // caller's waits short (SIGINT, SIGTERM) reaches the caller's thread.
    sigset_t all;
    sigset_t before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    int failed = 0;
    try {
      std::thread([pending] {
        TResult<std::vector<TAddress>> result =
            LookUpNow(pending->Host, pending->Port, pending->SocketType);
        {
          const std::lock_guard<std::mutex> lock(pending->Mutex);
          pending->Result = std::move(result);
          pending->Done = true;
        }
        const std::uint64_t one = 1;
        if (::write(pending->DoneFd, &one, sizeof one) < 0) {
        }  // an eventfd takes this write; nothing else could go wrong that matters
      }).detach();
    } catch (const std::system_error& error) {
      failed = error.code().value();
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (failed != 0) return LiveErrorOf(failed, "cannot resolve " + host);
    pending_ = std::move(pending);
  }
  const std::shared_ptr<TPending> pending = pending_;
  const int ready = WaitReady(pending->DoneFd, POLLIN, deadline, cancelFd);
  const std::lock_guard<std::mutex> lock(pending->Mutex);
  if (pending->Done) return pending->Result;
  if (ready < 0) return LiveStopped();
  return LiveErrorOf(ETIMEDOUT, "cannot resolve " + host);
}

TStatus TTargetAddresses::Open(const std::string& host, int port, int socketType,
                               TLiveClock::time_point deadline, int cancelFd,
                               const TConnect& connect) {
  if (host != host_ || port != port_ || socketType != socketType_) {
    kept_.clear();
    host_ = host;
    port_ = port;
    socketType_ = socketType;
  }
  if (kept_.empty()) {
    TResult<std::vector<TAddress>> found = lookup_.Find(host, port, socketType, deadline, cancelFd);
    if (!found.Ok()) return found.Error();
    kept_ = std::move(found).Value();
    return connect(kept_, deadline);
  }
  if (std::exchange(doubted_, false)) {
    // Looked up first, leaving the kept addresses half the time should the
    // name server not answer. Cancelled, the kept addresses are still tried:
    // a stream's end goes to them without a wait (a UDP socket connects at
    // once), and any other wait ends at once.
    const TLiveClock::time_point now = TLiveClock::now();
    const TLiveClock::time_point half = deadline > now ? now + (deadline - now) / 2 : deadline;
    TResult<std::vector<TAddress>> found = lookup_.Find(host, port, socketType, half, cancelFd);
    if (found.Ok() && found.Value() != kept_) {
      kept_ = std::move(found).Value();
      return connect(kept_, deadline);
    }
    TStatus error = connect(kept_, deadline);
    if (error && error->Kind != TErrorKind::Refused && !found.Ok()) doubted_ = true;
    return error;
  }
  TStatus keptFailed = connect(kept_, deadline);
  if (!keptFailed || LiveCancelled(cancelFd)) return keptFailed;
  TResult<std::vector<TAddress>> found = lookup_.Find(host, port, socketType, deadline, cancelFd);
  if (LiveCancelled(cancelFd)) return LiveStopped();
  if (found.Ok() && found.Value() != kept_) {
    kept_ = std::move(found).Value();
    return connect(kept_, deadline);
  }
  // The receiver's own failure says more than the name server's while its
  // addresses are known. One that answered no one may have moved: the next
  // Open asks the name server first, unless it has just said the same.
  if (keptFailed->Kind != TErrorKind::Refused && !found.Ok()) doubted_ = true;
  return keptFailed;
}
