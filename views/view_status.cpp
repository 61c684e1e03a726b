#include "views/view_status.h"

#include <utility>

namespace tarnxml {

ViewStatus ViewStatus::Error(HRESULT code, std::string text) {
  ViewStatus status;
  status.code = code;
  status.text = std::move(text);
  return status;
}

ViewStatus ViewStatus::InFile(HRESULT code, std::string file, std::string text) {
  ViewStatus status = Error(code, std::move(text));
  status.file = std::move(file);
  return status;
}

ViewStatus ViewStatus::AtLine(HRESULT code, std::string file, uint32_t line, std::string text) {
  ViewStatus status = InFile(code, std::move(file), std::move(text));
  status.line = line;
  return status;
}

ViewStatus ViewStatus::OfEnv(const Status& status, const std::string& file, const std::string& unworded) {
  if (status.ok()) return OK();
  if (status.message.empty()) return InFile(status.code, file, unworded);
  const std::string& words = status.message;
  if (!file.empty() && words.size() > file.size() + 2 && words.compare(0, file.size(), file) == 0 &&
      words.compare(file.size(), 2, ": ") == 0)
    return InFile(status.code, file, words.substr(file.size() + 2));
  return Error(status.code, words);
}

ViewStatus ViewStatus::About(const std::string& path) const {
  ViewStatus status = *this;
  if (!status.file) status.file = path;
  return status;
}

Message ViewStatus::ToMessage() const {
  Message message{};
  message.severity = Severity::Error;
  message.file = file ? *file : std::string();
  message.line = line ? static_cast<int>(*line) : 0;
  message.text = text;
  return message;
}

}  // namespace tarnxml
