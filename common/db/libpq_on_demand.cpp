// The programs are not linked with libpq: every start of a program would load
// it, with the libraries it brings (TLS, Kerberos, LDAP …), some 13 ms of a
// run on SQLite that never uses it, and longer than such a run's own work
// when its file is short. The libpq functions the client calls are defined
// here instead, each handing over to libpq's own, which it looks up on its
// first call; libpq is loaded when the first PostgreSQL session connects.
// Their declarations come from libpq's header, so a signature written here
// that is not libpq's does not compile.

#include "libpq_on_demand.h"

#include <dlfcn.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace respdb::db {
namespace {

// The library by its soname, the name its package installs it under.
constexpr const char* libpq_name = "libpq.so.5";

struct Loaded {
  void* handle = nullptr;
  std::string failure;  // why it could not be loaded
};

const Loaded& libpq() {
  static const Loaded loaded = [] {
    Loaded l;
    l.handle = dlopen(libpq_name, RTLD_NOW | RTLD_LOCAL);
    if (!l.handle) {
      const char* error = dlerror();
      l.failure = error ? error : libpq_name;
    }
    return l;
  }();
  return loaded;
}

// libpq's own `declared`, looked up once. Whatever calls into libpq loads it;
// a program that calls into it where it cannot be loaded (load_libpq, which
// a connect asks first, said so) is at fault, and stops here.
template <auto& declared>
auto* libpq_function(const char* name) {
  using Function = std::remove_reference_t<decltype(declared)>;
  static Function* const found = [name] {
    void* symbol = libpq().handle ? dlsym(libpq().handle, name) : nullptr;
    if (!symbol) {
      std::fprintf(stderr, "\n Error [internal error: %s of %s is not available].\n\n", name, libpq_name);
      std::abort();
    }
    return reinterpret_cast<Function*>(symbol);
  }();
  return found;
}

}  // namespace

bool load_libpq(std::string& reason) {
  if (libpq().handle) return true;
  reason = "the PostgreSQL client library could not be loaded: " + libpq().failure;
  return false;
}

}  // namespace respdb::db

using respdb::db::libpq_function;

extern "C" {

PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expand_dbname) {
  return libpq_function<PQconnectdbParams>("PQconnectdbParams")(keywords, values, expand_dbname);
}
void PQfinish(PGconn* conn) { libpq_function<PQfinish>("PQfinish")(conn); }
ConnStatusType PQstatus(const PGconn* conn) { return libpq_function<PQstatus>("PQstatus")(conn); }
char* PQerrorMessage(const PGconn* conn) { return libpq_function<PQerrorMessage>("PQerrorMessage")(conn); }
PQnoticeProcessor PQsetNoticeProcessor(PGconn* conn, PQnoticeProcessor proc, void* arg) {
  return libpq_function<PQsetNoticeProcessor>("PQsetNoticeProcessor")(conn, proc, arg);
}

PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) {
  return libpq_function<PQconninfoParse>("PQconninfoParse")(conninfo, errmsg);
}
PQconninfoOption* PQconninfo(PGconn* conn) { return libpq_function<PQconninfo>("PQconninfo")(conn); }
void PQconninfoFree(PQconninfoOption* connOptions) { libpq_function<PQconninfoFree>("PQconninfoFree")(connOptions); }
void PQfreemem(void* ptr) { libpq_function<PQfreemem>("PQfreemem")(ptr); }

PGresult* PQexec(PGconn* conn, const char* query) { return libpq_function<PQexec>("PQexec")(conn, query); }
PGresult* PQprepare(PGconn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes) {
  return libpq_function<PQprepare>("PQprepare")(conn, stmtName, query, nParams, paramTypes);
}
PGresult* PQexecPrepared(PGconn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                         const int* paramLengths, const int* paramFormats, int resultFormat) {
  return libpq_function<PQexecPrepared>("PQexecPrepared")(conn, stmtName, nParams, paramValues, paramLengths,
                                                          paramFormats, resultFormat);
}
int PQsendPrepare(PGconn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes) {
  return libpq_function<PQsendPrepare>("PQsendPrepare")(conn, stmtName, query, nParams, paramTypes);
}
int PQsendQueryPrepared(PGconn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                        const int* paramLengths, const int* paramFormats, int resultFormat) {
  return libpq_function<PQsendQueryPrepared>("PQsendQueryPrepared")(conn, stmtName, nParams, paramValues,
                                                                    paramLengths, paramFormats, resultFormat);
}
PGresult* PQgetResult(PGconn* conn) { return libpq_function<PQgetResult>("PQgetResult")(conn); }
int PQenterPipelineMode(PGconn* conn) { return libpq_function<PQenterPipelineMode>("PQenterPipelineMode")(conn); }
int PQexitPipelineMode(PGconn* conn) { return libpq_function<PQexitPipelineMode>("PQexitPipelineMode")(conn); }
int PQpipelineSync(PGconn* conn) { return libpq_function<PQpipelineSync>("PQpipelineSync")(conn); }

ExecStatusType PQresultStatus(const PGresult* res) { return libpq_function<PQresultStatus>("PQresultStatus")(res); }
char* PQresultErrorMessage(const PGresult* res) {
  return libpq_function<PQresultErrorMessage>("PQresultErrorMessage")(res);
}
char* PQresultErrorField(const PGresult* res, int fieldcode) {
  return libpq_function<PQresultErrorField>("PQresultErrorField")(res, fieldcode);
}
char* PQcmdStatus(PGresult* res) { return libpq_function<PQcmdStatus>("PQcmdStatus")(res); }
int PQntuples(const PGresult* res) { return libpq_function<PQntuples>("PQntuples")(res); }
int PQnfields(const PGresult* res) { return libpq_function<PQnfields>("PQnfields")(res); }
Oid PQftype(const PGresult* res, int field_num) { return libpq_function<PQftype>("PQftype")(res, field_num); }
char* PQgetvalue(const PGresult* res, int tup_num, int field_num) {
  return libpq_function<PQgetvalue>("PQgetvalue")(res, tup_num, field_num);
}
int PQgetlength(const PGresult* res, int tup_num, int field_num) {
  return libpq_function<PQgetlength>("PQgetlength")(res, tup_num, field_num);
}
int PQgetisnull(const PGresult* res, int tup_num, int field_num) {
  return libpq_function<PQgetisnull>("PQgetisnull")(res, tup_num, field_num);
}
void PQclear(PGresult* res) { libpq_function<PQclear>("PQclear")(res); }

}  // extern "C"
