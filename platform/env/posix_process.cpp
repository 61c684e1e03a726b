// The POSIX env's process calls: the environment's variables, random
// UUIDs, the trace on standard error, the processors this process may use,
// the machine's name and the processes on it.
#include <sched.h>
#include <signal.h>
#include <uuid/uuid.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "platform/env/posix_env.h"
#include "platform/env/real_env.h"

namespace tarnxml {
namespace posix_env {

bool PosixEnv::GetEnv(const std::string& name, std::string& value) {
  const char* found = std::getenv(name.c_str());
  if (!found) {
    value.clear();
    return false;
  }
  try {
    value.assign(found);
  } catch (const std::bad_alloc&) {
    value.clear();
    return false;
  }
  return true;
}

size_t PosixEnv::Processors() {
  // Those of the process's affinity (taskset, a container's share), not
  // every processor of the machine.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<size_t>(CPU_COUNT(&set));
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

std::string PosixEnv::HostName() {
  // The name may fill the buffer without its terminator; the last byte
  // stays a terminator.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::string();
  try {
    return std::string(name);
  } catch (const std::bad_alloc&) {
    return std::string();
  }
}

int64_t PosixEnv::ProcessId() { return static_cast<int64_t>(::getpid()); }

ProcessState PosixEnv::ProcessOnThisHost(int64_t pid) {
  // Signal 0 only asks: nothing is sent. Ids the system cannot hold, and
  // those kill() reads as a group or as every process, are no answer.
  if (pid <= 0 || static_cast<int64_t>(static_cast<pid_t>(pid)) != pid) return ProcessState::kUnknown;
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return ProcessState::kRunning;
  if (errno == ESRCH) return ProcessState::kGone;
  if (errno == EPERM) return ProcessState::kRunning;
  return ProcessState::kUnknown;
}

Status PosixEnv::NewUuid(unsigned char bytes[16]) {
  uuid_t id;
  uuid_generate_random(id);
  std::memcpy(bytes, id, 16);
  return Status::OK();
}

void PosixEnv::WriteTrace(const std::string& line) {
  WriteLine(line, [](const char* data, size_t size, size_t& written) {
    ssize_t wrote;
    do {
      wrote = ::write(STDERR_FILENO, data, size);
    } while (wrote < 0 && errno == EINTR);
    written = wrote > 0 ? static_cast<size_t>(wrote) : 0;
    return wrote > 0;
  });
}

}  // namespace posix_env
}  // namespace tarnxml
