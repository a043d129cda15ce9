/*
 * Builds a StoreEnv with the home folder looked up now and defaults elsewhere.
 */
#include "stores/store_env.h"

#include "common/home.h"

namespace kivo {

StoreEnv StoreEnv::current() {
    StoreEnv env;
    env.home = home_dir();
    return env;
}

}  // namespace kivo
