// The pool behind open_pool: a bounded set of SQLite connections, handed out to callers
// in the order they asked, each to one caller at a time.
#include <condition_variable>
#include <deque>
#include <mutex>

#include "db/sqlite_connection.h"

namespace tarvix::db {

namespace {

// A caller's path is acquire(), which queues it and reserves a slot, then ready(), which supplies
// a working connection, then a Lease, whose end calls give_back(). m_ guards closed_, size_,
// idle_, waiters_ and next_ticket_. Connections are opened, pinged and closed without holding it,
// so a slow file does not block the other callers' bookkeeping.
class SqlitePool final : public Pool {
 public:
  SqlitePool(ConnectOptions connect, PoolOptions options)
      : connect_(std::move(connect)), options_(options) {}
  ~SqlitePool() override { close(); }

  // Opens the first connection and keeps it idle.
  Status start() {
    // Opened before it is counted: if this fails, size_ stays 0 and close() in the destructor has
    // nothing to wait for.
    TRY_ASSIGN(auto conn, SqliteConnection::open(connect_));
    std::lock_guard lk(m_);
    ++size_;
    idle_.push_back(std::move(conn));
    return {};
  }

  Result<std::uint64_t> execute(std::string_view sql, std::vector<Param> params) override {
    TRY_ASSIGN(Lease lease, acquire());
    return lease->execute(sql, params);
  }

  Status for_each_row(std::string_view sql, std::vector<Param> params,
                      const std::function<Status(Row)>& on_row) override {
    TRY_ASSIGN(Lease lease, acquire());
    return lease->query(sql, params, on_row);
  }

  // `body` has to use the Pool it is handed; calls on the outer pool would run on another
  // connection, outside the transaction.
  Status transaction(const std::function<Status(Pool&)>& body) override {
    TRY_ASSIGN(Lease lease, acquire());
    // IMMEDIATE takes the write lock at once, so a competing writer is met here and not halfway
    // through `body`.
    TRY_STATUS(lease->execute("BEGIN IMMEDIATE", {}));
    ConnectionScope scope(*lease);
    if (Status done = body(scope); !done) {
      (void)lease->execute("ROLLBACK", {});
      return done;
    }
    // A COMMIT that fails, for example on a busy database, can leave the transaction open; the
    // rollback keeps the connection from going back to the pool inside it.
    if (auto committed = lease->execute("COMMIT", {}); !committed) {
      (void)lease->execute("ROLLBACK", {});
      return std::move(committed).take_error();
    }
    return {};
  }

  // Turns waiting callers away, closes the idle connections and waits until the lent ones are
  // back. It must not be called by a caller that still holds a lease, such as from a transaction's
  // `body`, since it would wait for that very lease.
  void close() override {
    std::deque<std::unique_ptr<SqliteConnection>> idle;
    std::unique_lock lk(m_);
    closed_ = true;
    idle.swap(idle_);
    size_ -= idle.size();
    cv_.notify_all();
    lk.unlock();
    idle.clear();
    lk.lock();
    cv_.wait(lk, [&] { return size_ == 0; });
  }

 private:
  using Clock = SqliteConnection::Clock;

  // The statements of one transaction, all on the connection that holds it.
  class ConnectionScope final : public Pool {
   public:
    explicit ConnectionScope(SqliteConnection& conn) : conn_(conn) {}
    Result<std::uint64_t> execute(std::string_view sql, std::vector<Param> params) override {
      return conn_.execute(sql, params);
    }
    Status for_each_row(std::string_view sql, std::vector<Param> params,
                        const std::function<Status(Row)>& on_row) override {
      return conn_.query(sql, params, on_row);
    }
    // A transaction inside one joins it.
    Status transaction(const std::function<Status(Pool&)>& body) override { return body(*this); }
    void close() override {}

   private:
    SqliteConnection& conn_;
  };

  // A connection lent to one caller; given back to the pool when the lease ends.
  class Lease {
   public:
    Lease(SqlitePool* pool, std::unique_ptr<SqliteConnection> conn)
        : pool_(pool), conn_(std::move(conn)) {}
    // Clearing the other's pool_ leaves one lease to give the connection back.
    Lease(Lease&& other) noexcept
        : pool_(std::exchange(other.pool_, nullptr)), conn_(std::move(other.conn_)) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (pool_) pool_->give_back(std::move(conn_));
    }
    SqliteConnection* operator->() const { return conn_.get(); }
    SqliteConnection& operator*() const { return *conn_; }

   private:
    SqlitePool* pool_;
    std::unique_ptr<SqliteConnection> conn_;
  };

  bool expired(const SqliteConnection& conn, Clock::time_point now) const {
    return now - conn.last_used() >= options_.idle_timeout ||
           now - conn.opened_at() >= options_.max_lifetime;
  }

  // Waits for this caller's turn and a free or new connection.
  Result<Lease> acquire() {
    std::unique_lock lk(m_);
    if (closed_) return fail(kPoolClosed);
    const std::uint64_t ticket = next_ticket_++;
    waiters_.push_back(ticket);
    const auto deadline = Clock::now() + options_.acquire_timeout;
    for (;;) {
      if (closed_) {
        leave_queue(ticket);
        return fail(kPoolClosed);
      }
      // Only the front ticket may go ahead. With a limit of 1 and tickets 1 and 2 waiting, a
      // returned connection wakes both: 2 sees 1 in front and waits on, while 1 takes the
      // connection and leaves the queue.
      if (waiters_.front() == ticket && (!idle_.empty() || size_ < options_.max_connections)) {
        waiters_.pop_front();
        std::unique_ptr<SqliteConnection> conn;
        if (!idle_.empty()) {
          conn = std::move(idle_.front());
          idle_.pop_front();
        } else {
          // Reserved before the lock is released, so that other callers cannot pass
          // max_connections while this connection is being opened.
          ++size_;
        }
        // The next ticket is now in front and may find another idle connection or a free slot.
        cv_.notify_all();
        lk.unlock();
        return ready(std::move(conn));
      }
      if (cv_.wait_until(lk, deadline) == std::cv_status::timeout && Clock::now() >= deadline) {
        leave_queue(ticket);
        return fail(kPoolTimedOut);
      }
    }
  }

  // A usable connection from `conn` (an idle one, or none for a new slot); the slot is
  // already counted in size_.
  Result<Lease> ready(std::unique_ptr<SqliteConnection> conn) {
    // Expiry is checked first because ping() renews last_used_. A rejected connection is closed
    // and replaced within the same slot, so size_ stays as it is.
    if (conn && (expired(*conn, Clock::now()) || (options_.test_before_acquire && !conn->ping()))) {
      conn.reset();
    }
    if (!conn) {
      auto opened = SqliteConnection::open(connect_);
      if (!opened) {
        std::lock_guard lk(m_);
        --size_;
        cv_.notify_all();
        return std::move(opened).take_error();
      }
      conn = std::move(opened).value();
    }
    return Lease(this, std::move(conn));
  }

  void leave_queue(std::uint64_t ticket) {
    // If the front ticket leaves, the one behind it has to wake to learn that its turn has come.
    std::erase(waiters_, ticket);
    cv_.notify_all();
  }

  void give_back(std::unique_ptr<SqliteConnection> conn) {
    std::unique_lock lk(m_);
    if (closed_) {
      lk.unlock();
      conn.reset();
      lk.lock();
      // Counted out only after it is closed, so close() cannot return while this connection is
      // open.
      --size_;
      cv_.notify_all();
      return;
    }
    // Idle time runs from the return. acquire() takes from the front, so the connection unused for
    // longest goes out first.
    conn->touch();
    idle_.push_back(std::move(conn));
    cv_.notify_all();
  }

  const ConnectOptions connect_;
  const PoolOptions options_;
  std::mutex m_;
  std::condition_variable cv_;
  bool closed_ = false;
  std::size_t size_ = 0;  // open connections, lent or idle, and slots being opened
  std::deque<std::unique_ptr<SqliteConnection>> idle_;
  std::deque<std::uint64_t> waiters_;
  std::uint64_t next_ticket_ = 0;
};

}  // namespace

Result<std::shared_ptr<Pool>> open_pool(const ConnectOptions& connect, const PoolOptions& options) {
  auto pool = std::make_shared<SqlitePool>(connect, options);
  TRY_STATUS(pool->start());
  return std::shared_ptr<Pool>(std::move(pool));
}

}  // namespace tarvix::db
