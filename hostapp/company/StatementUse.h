#pragma once
// One use of a statement that a connection keeps prepared.

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace HostApp {

/// Resets and unbinds the kept statement when the use ends, so that between uses it holds
/// neither a read lock nor a pointer into the caller's texts; texts bound by Text must therefore
/// outlive the use only, not the statement. A null statement (one that could not be prepared)
/// gives ok() false.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~StatementUse() {
    if (stmt_ != nullptr) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  bool ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  void Text(int index, const std::string& text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  }
  void Int(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
  /// SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return sqlite3_step(stmt_); }
  /// Runs a statement without result rows to its end.
  bool Run() { return stmt_ != nullptr && sqlite3_step(stmt_) == SQLITE_DONE; }

 private:
  sqlite3_stmt* stmt_;
};

}  // namespace HostApp
