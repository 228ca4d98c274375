#include "monitoring/vxsocket_pool.h"

#include <apr_general.h>

vxsocket_pool::vxsocket_pool(bool initialize_apr) {
    if (initialize_apr) {
        apr_initialized_ = apr_initialize() == APR_SUCCESS;
        ok_ = apr_initialized_;
    } else {
        ok_ = true;
    }
    if (ok_) ok_ = apr_pool_create_ex(&pool_, nullptr, nullptr, nullptr) == APR_SUCCESS;
    if (!ok_) pool_ = nullptr;
}

vxsocket_pool::~vxsocket_pool() { terminate(); }

void vxsocket_pool::terminate() {
    // The pool goes first: terminating APR for the last user destroys every pool it still holds.
    if (pool_ != nullptr) {
        apr_pool_destroy(pool_);
        pool_ = nullptr;
    }
    if (apr_initialized_) {
        apr_terminate();
        apr_initialized_ = false;
    }
    ok_ = false;
}
