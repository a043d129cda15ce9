#pragma once
// conversations.db: the chat window's conversations, one row of plain text each.

#include <string>

#include "common/result.h"
#include "common/sqlite.h"
#include "stores/store_env.h"

namespace kivo::stores {

// Errors: "Cannot determine home directory", "Conversations DB error: {}".
Result<Database> open_conversations_db(const StoreEnv& env);

Result<Json> conversations_init(const StoreEnv& env);
Result<Json> conversations_list(const StoreEnv& env);
Result<Json> conversations_get(const StoreEnv& env, std::string id);
Result<Json> conversations_save(const StoreEnv& env, std::string id, std::string title, std::string messages,
                                std::string created_at);
Result<Json> conversations_delete(const StoreEnv& env, std::string id);

}  // namespace kivo::stores
