// Sequences in the stand-in: CREATE/ALTER/DROP SEQUENCE, NEXT VALUE FOR,
// sp_sequence_get_range and sys.sequences.  As on the server, the values a
// session draws stay drawn when its transaction rolls back.
#include "tsql_engine.h"

#include "tsql_parser.h"

#include <limits>
#include <sqlite3.h>

namespace tsql_sequences_cpp {

using namespace TSql;

// The range of an integer type a sequence may have (false: not such a type).
bool typeRange(const TypeSpec &t, qint64 &lo, qint64 &hi)
{
    if (t.name == QLatin1String("tinyint")) {
        lo = 0;
        hi = 255;
    } else if (t.name == QLatin1String("smallint")) {
        lo = -32768;
        hi = 32767;
    } else if (t.name == QLatin1String("int")) {
        lo = std::numeric_limits<qint32>::min();
        hi = std::numeric_limits<qint32>::max();
    } else if (t.name == QLatin1String("bigint")) {
        lo = std::numeric_limits<qint64>::min();
        hi = std::numeric_limits<qint64>::max();
    } else if ((t.name == QLatin1String("decimal") || t.name == QLatin1String("numeric")) && t.scale == 0) {
        const int p = t.precision ? t.precision : 18;
        hi = p >= 19 ? std::numeric_limits<qint64>::max() : 1;
        for (int i = 0; i < p && p < 19; ++i)
            hi *= 10;
        if (p < 19)
            hi -= 1;
        lo = p >= 19 ? std::numeric_limits<qint64>::min() : -hi;
    } else {
        return false;
    }
    return true;
}

QVariant option(const Stmt &s, const char *name)
{
    const qsizetype i = s.optionNames.indexOf(QString::fromLatin1(name));
    if (i < 0)
        return QVariant();
    return s.withOptions[i].isEmpty() ? QVariant(QString()) : QVariant(s.withOptions[i].toLongLong());
}


} // namespace tsql_sequences_cpp

namespace TSql {

// NEXT VALUE FOR: t_nextval(sequence id).
void SequenceNextValue(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *e = static_cast<Engine *>(sqlite3_user_data(ctx));
    try {
        sqlite3_result_int64(ctx, e->nextValue(sqlite3_value_int(argv[0])));
        return;
    } catch (const ESqlServerError &err) {
        e->pendingErrors = err.Errors();
    }
    sqlite3_result_error(ctx, "sequence failed", -1);
}

} // namespace TSql

namespace TSql {

void Engine::execSequence(const Stmt &s)
{
    const QString name = s.target.last();
    if (s.name == QLatin1String("drop")) {
        for (const QStringList &n : s.dropNames) {
            std::optional<int> id = findObject(n.last(), "'SO'");
            if (!id)
                RaiseError(3701, QStringLiteral("Cannot drop the sequence '%1', because it does not exist or you do "
                                                "not have permission.").arg(n.join(u'.')));
            checkDropPermission(*id, n.join(u'.'), QStringLiteral("sequence"));
            stepOnce(QStringLiteral("DELETE FROM main.__orv_sequences WHERE id = ?1"), {*id});
            stepOnce(QStringLiteral("DELETE FROM main.__orv_objects WHERE id = ?1"), {*id});
            stepOnce(QStringLiteral("DELETE FROM main.__orv_permissions WHERE object_id = ?1"), {*id});
            sequenceDrawn_.erase(*id);
        }
        return;
    }
    SequenceInfo q;
    q.name = name;
    if (s.name == QLatin1String("create")) {
        // CREATE SEQUENCE in the database, or ALTER on the schema
        if (!permissionChecked() || !permitted(QStringLiteral("alter"), QVariant()))
            checkDatabasePermission("CREATE SEQUENCE");
        if (findObject(name))
            RaiseError(2714, QStringLiteral("There is already an object named '%1' in the database.").arg(name));
        q.type = s.columnDefs.empty() ? MakeType("bigint") : s.columnDefs[0].type;
        resolveUserType(q.type);
    } else {
        std::optional<int> id = findObject(name, "'SO'");
        if (!id)
            RaiseError(15151, QStringLiteral("Cannot alter the sequence '%1', because it does not exist or you do "
                                             "not have permission.").arg(name));
        checkAlterPermission(*id, name, QStringLiteral("sequence"));
        q = loadSequence(*id);
    }
    qint64 lo = 0, hi = 0;
    if (!tsql_sequences_cpp::typeRange(q.type, lo, hi))
        RaiseError(11702, QStringLiteral("The sequence object '%1' must be of data type int, bigint, smallint, "
                                         "tinyint, or decimal or numeric with a scale of 0, or any user-defined data "
                                         "type that is based on one of the above integer data types.").arg(name));
    if (s.name == QLatin1String("create")) {
        q.minimum = lo;
        q.maximum = hi;
    }
    const QVariant increment = tsql_sequences_cpp::option(s, "increment");
    const QVariant minimum = tsql_sequences_cpp::option(s, "minvalue");
    const QVariant maximum = tsql_sequences_cpp::option(s, "maxvalue");
    if (increment.isValid())
        q.increment = increment.toLongLong();
    if (minimum.isValid())
        q.minimum = minimum.toLongLong();
    if (maximum.isValid())
        q.maximum = maximum.toLongLong();
    if (s.optionNames.contains(QStringLiteral("no minvalue")))
        q.minimum = lo;
    if (s.optionNames.contains(QStringLiteral("no maxvalue")))
        q.maximum = hi;
    if (s.optionNames.contains(QStringLiteral("cycle")))
        q.cycle = true;
    if (s.optionNames.contains(QStringLiteral("no cycle")))
        q.cycle = false;
    if (q.increment == 0)
        RaiseError(11700, QStringLiteral("The increment for sequence object '%1' cannot be zero.").arg(name));
    if (q.minimum < lo || q.maximum > hi || q.minimum >= q.maximum)
        RaiseError(11705, QStringLiteral("The minimum value for sequence object '%1' must be less than its maximum "
                                         "value.").arg(name));
    if (s.name == QLatin1String("create")) {
        const QVariant start = tsql_sequences_cpp::option(s, "start");
        q.start = start.isValid() ? start.toLongLong() : q.increment > 0 ? q.minimum : q.maximum;
        q.current = q.start;
    } else if (s.optionNames.contains(QStringLiteral("restart"))) {
        const QVariant restart = tsql_sequences_cpp::option(s, "restart");
        if (restart.metaType().id() == QMetaType::LongLong)
            q.start = restart.toLongLong();
        q.current = q.start;
        q.used = false;
    }
    if (q.start < q.minimum || q.start > q.maximum)
        RaiseError(11703, QStringLiteral("The start value for sequence object '%1' must be between the minimum and "
                                         "maximum value of the sequence object.").arg(name));
    const QVariant cacheSize = tsql_sequences_cpp::option(s, "cache");
    const bool cached = !s.optionNames.contains(QStringLiteral("no cache"));
    if (s.name == QLatin1String("create")) {
        q.id = insertObject(MainCatalog(), name, QStringLiteral("SO"), 0);
        stepOnce(QStringLiteral("INSERT INTO main.__orv_sequences(id, type, prec, scale, start_value, increment, "
                                "minimum_value, maximum_value, is_cycling, is_cached, cache_size, current_value, used) "
                                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 0)"),
                 {q.id, q.type.name, q.type.precision, q.type.scale, q.start, q.increment, q.minimum, q.maximum,
                  q.cycle ? 1 : 0, cached ? 1 : 0,
                  cached && cacheSize.metaType().id() == QMetaType::LongLong ? cacheSize : QVariant(), q.current});
        return;
    }
    stepOnce(QStringLiteral("UPDATE main.__orv_sequences SET start_value = ?1, increment = ?2, minimum_value = ?3, "
                            "maximum_value = ?4, is_cycling = ?5, current_value = ?6, used = ?7 WHERE id = ?8"),
             {q.start, q.increment, q.minimum, q.maximum, q.cycle ? 1 : 0, q.current, q.used ? 1 : 0, q.id});
    if (s.optionNames.contains(QStringLiteral("cache")) || !cached)
        stepOnce(QStringLiteral("UPDATE main.__orv_sequences SET is_cached = ?1, cache_size = ?2 WHERE id = ?3"),
                 {cached ? 1 : 0, cacheSize.metaType().id() == QMetaType::LongLong ? cacheSize : QVariant(), q.id});
    sequenceDrawn_.erase(q.id);
}

SequenceInfo Engine::loadSequence(int id)
{
    SequenceInfo q;
    eachRow(QStringLiteral("SELECT O.name, S.type, S.prec, S.scale, S.start_value, S.increment, S.minimum_value, "
                           "S.maximum_value, S.is_cycling, S.current_value, S.used FROM main.__orv_sequences S JOIN "
                           "main.__orv_objects O ON O.id = S.id WHERE S.id = ?1"),
            {id}, [&](sqlite3_stmt *st) {
        q.id = id;
        q.name = ColumnText(st, 0);
        q.type.name = ColumnText(st, 1);
        q.type.precision = sqlite3_column_int(st, 2);
        q.type.scale = sqlite3_column_int(st, 3);
        q.start = sqlite3_column_int64(st, 4);
        q.increment = sqlite3_column_int64(st, 5);
        q.minimum = sqlite3_column_int64(st, 6);
        q.maximum = sqlite3_column_int64(st, 7);
        q.cycle = sqlite3_column_int(st, 8) != 0;
        q.current = sqlite3_column_int64(st, 9);
        q.used = sqlite3_column_int(st, 10) != 0;
    });
    if (!q.id)
        RaiseError(208, QStringLiteral("Invalid object name '%1'.").arg(id));
    return q;
}

// Draws `count` values: answers the first; `last` and `cycles` tell the rest
// of the range (a cycling sequence starts again at its minimum, or maximum).
qint64 Engine::nextValue(int id)
{
    return drawSequence(id, 1);
}

qint64 Engine::drawSequence(int id, qint64 count, qint64 *last, qint64 *cycles, const char *exhausted)
{
    SequenceInfo q = loadSequence(id);
    qint64 n = 0;
    auto step = [&](qint64 from) -> std::optional<qint64> {
        qint64 next = 0;
        if (__builtin_add_overflow(from, q.increment, &next) || next > q.maximum || next < q.minimum)
            return std::nullopt;
        return next;
    };
    auto advance = [&](qint64 from, bool first) -> qint64 {
        if (first && !q.used)
            return from;
        if (std::optional<qint64> next = step(from))
            return *next;
        if (!q.cycle) {
            if (exhausted)
                RaiseError(11732, QStringLiteral("The requested range for sequence object '%1' exceeds the maximum or "
                                                 "minimum limit. Retry with a smaller range.").arg(q.name));
            RaiseError(11728, QStringLiteral("The sequence object '%1' has reached its minimum or maximum value. "
                                             "Restart the sequence object to allow new values to be generated.")
                                  .arg(q.name));
        }
        ++n;
        return q.increment > 0 ? q.minimum : q.maximum;
    };
    const qint64 first = advance(q.current, true);
    qint64 value = first;
    q.used = true;
    if (!q.cycle && count > 1) {
        // the end of a long range at once
        qint64 span = 0, end = 0;
        if (__builtin_mul_overflow(count - 1, q.increment, &span) || __builtin_add_overflow(first, span, &end) ||
            end > q.maximum || end < q.minimum)
            advance(q.increment > 0 ? q.maximum : q.minimum, false);   // raises
        value = end;
    } else if (count > 1) {
        // A cycling sequence: the steps left before its end, then whole cycles.
        const __int128 inc = q.increment > 0 ? q.increment : -__int128(q.increment);
        const __int128 toEnd = (q.increment > 0 ? __int128(q.maximum) - first : first - __int128(q.minimum)) / inc;
        const __int128 period = (__int128(q.maximum) - q.minimum) / inc + 1;
        __int128 left = count - 1;
        __int128 at = first;
        if (left <= toEnd) {
            at = first + (q.increment > 0 ? left : -left) * inc;
        } else {
            left -= toEnd + 1;
            n += qint64(1 + left / period);
            left %= period;
            at = q.increment > 0 ? q.minimum + left * inc : q.maximum - left * inc;
        }
        value = qint64(at);
    }
    stepOnce(QStringLiteral("UPDATE main.__orv_sequences SET current_value = ?1, used = 1 WHERE id = ?2"),
             {value, id});
    if (!sqlite3_get_autocommit(db))
        sequenceDrawn_[id] = value;
    if (last)
        *last = value;
    if (cycles)
        *cycles = n;
    return first;
}

// After a rollback the values drawn in it stay drawn, and so do the
// identity values its inserts took (of the tables that are still there).
void Engine::keepSequenceValues()
{
    if (sequenceDrawn_.empty() && identityDrawn_.empty())
        return;
    const std::map<int, qint64> drawn = sequenceDrawn_;
    for (const auto &[id, value] : drawn)
        stepOnce(QStringLiteral("UPDATE main.__orv_sequences SET current_value = ?1, used = 1 WHERE id = ?2"),
                 {value, id});
    const std::map<std::pair<QString, int>, qint64> taken = identityDrawn_;
    for (const auto &[table, value] : taken)
        stepOnce(QStringLiteral("UPDATE %1 SET ident_last = ?1 WHERE id = ?2").arg(table.first),
                 {qlonglong(value), table.second});
    if (sqlite3_get_autocommit(db)) {
        sequenceDrawn_.clear();
        identityDrawn_.clear();
    }
}

SqlExpr Engine::txNextValue(const Expr &e)
{
    std::optional<int> id = findObject(e.parts.last(), "'SO'");
    if (!id)
        RaiseError(208, QStringLiteral("Invalid object name '%1'.").arg(e.parts.join(u'.')));
    checkObjectPermission("UPDATE", *id, e.parts.last());
    SqlExpr r;
    r.type = loadSequence(*id).type;
    r.sql = QStringLiteral("t_nextval(%1)").arg(*id);
    r.nullable = false;
    return r;
}

// sp_sequence_get_range @sequence_name, @range_size, @range_first_value OUTPUT [, @range_last_value OUTPUT,
//   @range_cycle_count OUTPUT, @sequence_increment OUTPUT, @sequence_min_value OUTPUT, @sequence_max_value OUTPUT]
void Engine::routineSequenceRange(std::vector<QVariant> &a)
{
    const QString name = a[0].toString().trimmed();
    const QString base = name.section(u'.', -1).remove(u'[').remove(u']');
    std::optional<int> id = findObject(base, "'SO'");
    if (!id)
        RaiseError(208, QStringLiteral("Invalid object name '%1'.").arg(name));
    checkObjectPermission("UPDATE", *id, base);
    const qint64 size = a[1].toLongLong();
    if (size <= 0)
        RaiseError(11733, QStringLiteral("Parameter '@range_size' must be a positive number."));
    qint64 last = 0, cycles = 0;
    const qint64 first = drawSequence(*id, size, &last, &cycles, "range");
    const SequenceInfo q = loadSequence(*id);
    a[2] = first;
    a[3] = last;
    a[4] = cycles;
    a[5] = q.increment;
    a[6] = q.minimum;
    a[7] = q.maximum;
}

} // namespace TSql
