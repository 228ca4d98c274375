#pragma once

#include <apr_pools.h>

/// The Apache Portable Runtime set-up of one socket writer: APR initialisation (optional) and one APR
/// memory pool in which the writer's address and socket live.
class vxsocket_pool {
public:
    /// Initialises APR when asked to, then creates the pool; `is_ok()` tells whether both succeeded.
    explicit vxsocket_pool(bool initialize_apr);
    /// Destroys the pool and, when this object initialised APR, terminates it.
    virtual ~vxsocket_pool();
    vxsocket_pool(const vxsocket_pool&) = delete;
    vxsocket_pool& operator=(const vxsocket_pool&) = delete;

    /// True when APR (if asked) came up and the pool exists.
    bool is_ok() const { return ok_; }
    /// The pool, or null when not ok.
    apr_pool_t* get_pool() const { return ok_ ? pool_ : nullptr; }
    /// Destroys the pool, terminates APR when this object initialised it, and clears ok. Idempotent.
    void terminate();

private:
    apr_pool_t* pool_ = nullptr;
    bool apr_initialized_ = false;
    bool ok_ = false;
};
