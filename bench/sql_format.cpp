// Formatting speed on generated scripts of about 100 KB and 1 MB; the bytes-per-second figure
// should stay the same for both (linear cost).
#include "sql/SQLFormatter.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

// Adds whole statements until the target is reached, so the script can run past it by less than
// one statement. The fixed seed picks the same sequence in each run.
std::string generatedScript(std::size_t targetBytes) {
    std::mt19937 random(42);
    // Each statement ends with a line break. The one closing with "-- debit" depends on it:
    // without the break, the comment would swallow whatever statement came next.
    const char* const statements[] = {
        "select a.id, b.name, count(*) as n, case when a.x > 1 then 'big' else 'small' end as size "
        "from orders a left outer join customers b on a.customer = b.id "
        "where a.total between 10 and 20 and b.name like 'A%' or a.id in (select id from vip) "
        "group by a.id, b.name having count(*) > 1 order by n desc limit 10 offset 5;\n",
        "insert into log (id, at, message) values (1, '2024-01-01', 'it''s started'), (2, null, x'00ff');\n",
        "update accounts set balance = balance - 10, touched = current_timestamp where id = :id; -- debit\n",
        "create table t (id integer primary key, key text not null, action int references p(id) "
        "on delete cascade, unique (key, action)) without rowid;\n",
        "/* a block\n   comment */ with recent as (select * from events where at > date('now', '-1 day')) "
        "select kind, max(at) from recent group by kind;\n",
    };
    std::string script;
    while (script.size() < targetBytes) script += statements[random() % std::size(statements)];
    return script;
}

void formatScript(benchmark::State& state) {
    const std::string script = generatedScript(static_cast<std::size_t>(state.range(0)));
    cobblemere::SQLFormatOptions options;
    // The script is built before the loop, so only formatting is timed; DoNotOptimize keeps the
    // unused result from being optimised away.
    for (auto _ : state) benchmark::DoNotOptimize(cobblemere::formatSQL(script, options));
    // Uses the script's real size rather than the requested one, which it may exceed.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(script.size()));
}

}  // namespace

BENCHMARK(formatScript)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
