// SPDX-License-Identifier: GPL-3.0-or-later
#include "classmode/classserver.h"

#include "classmode/classfile.h"

#include <QRandomGenerator>

namespace sj::classserver {

namespace {

// Role and policy statements take names, which no statement can bind: the server builds them from bound
// values with format(%I, %L) inside this function, which lives only for the session.
const char* const kMakeRoleFunction = R"(
create or replace function pg_temp.sj_role(role_name text, login boolean, secret text, member_of text)
returns void language plpgsql as $f$
begin
  if not exists (select 1 from pg_roles where rolname = role_name) then
    execute format('create role %I %s', role_name, case when login then 'login' else 'nologin' end);
  end if;
  if secret is not null then
    execute format('alter role %I password %L', role_name, secret);
  end if;
  if member_of is not null then
    execute format('grant %I to %I', member_of, role_name);
  end if;
end $f$)";

// Revokes from public, then grants students select and insert, and the teacher select only. Every
// policy is dropped and made again, so a second run replaces them with the names given. Students
// see and write only rows whose student is the session's user. The teacher's class_reads uses
// true, so the teacher reads every row but, lacking the grants, writes none.
const char* const kGrantFunction = R"(
create or replace function pg_temp.sj_grants(students text, teacher text) returns void
language plpgsql as $f$
begin
  revoke all on sj_student, sj_grading, sj_answer from public;
  execute format('grant select on sj_student to %I, %I', students, teacher);
  execute format('grant select, insert on sj_grading, sj_answer to %I', students);
  execute format('grant select on sj_grading, sj_answer to %I', teacher);
  drop policy if exists own_rows on sj_student;
  drop policy if exists own_rows on sj_grading;
  drop policy if exists own_rows on sj_answer;
  drop policy if exists class_reads on sj_student;
  drop policy if exists class_reads on sj_grading;
  drop policy if exists class_reads on sj_answer;
  execute format('create policy own_rows on sj_student for select to %I using (role = current_user)', students);
  execute format('create policy own_rows on sj_grading for all to %I using (student = current_user) '
                 'with check (student = current_user)', students);
  -- An answer hangs on a grading of the same student: the key (grading, student) says so.
  execute format('create policy own_rows on sj_answer for all to %I using (student = current_user) '
                 'with check (student = current_user)', students);
  execute format('create policy class_reads on sj_student for select to %I using (true)', teacher);
  execute format('create policy class_reads on sj_grading for select to %I using (true)', teacher);
  execute format('create policy class_reads on sj_answer for select to %I using (true)', teacher);
end $f$)";

// Student columns default to current_user, so a batch never names its student and the own_rows
// check compares against that default. sj_grading's unique (id, student) exists for sj_answer's
// two-column foreign key, which ties each answer to a grading of the same student. "if not exists"
// keeps tables and their rows on a second run.
const char* const kTables = R"(
create table if not exists sj_student(
  role name primary key,
  name text not null,
  number text not null unique);
create table if not exists sj_grading(
  id uuid primary key,
  student name not null default current_user,
  bank text not null,
  paper text not null,
  questions integer not null,
  score double precision not null,
  total double precision not null,
  right_count integer not null,
  wrong_count integer not null,
  duration text not null,
  graded_at timestamptz not null,
  received_at timestamptz not null default now(),
  unique (id, student));
create index if not exists sj_grading_student on sj_grading(student, graded_at);
create table if not exists sj_answer(
  grading uuid not null,
  student name not null default current_user,
  position integer not null,
  question text not null,
  answer text not null,
  is_right boolean not null,
  points double precision not null,
  primary key (grading, position),
  foreign key (grading, student) references sj_grading(id, student));
create index if not exists sj_answer_question on sj_answer(question);
alter table sj_student enable row level security;
alter table sj_grading enable row level security;
alter table sj_answer enable row level security)";

// The batch is one JSON array, parsed once into the server's binary form, written in one statement: the
// gradings the server did not have yet, and the answers of those alone (a grading already there has its
// answers from the same earlier transaction).
const char* const kInsertBatch =
    "with g as materialized (select * from jsonb_to_recordset($1::jsonb) as g(id uuid, bank text, paper "
    "text, "
    "answers jsonb, score float8, total float8, \"right\" int, wrong int, duration text, \"at\" "
    "timestamptz)), "
    "kept as (insert into sj_grading(id, bank, paper, questions, score, total, right_count, wrong_count, "
    "duration, graded_at) "
    "select id, bank, paper, jsonb_array_length(answers), score, total, \"right\", wrong, duration, \"at\" "
    "from g "
    "on conflict (id) do nothing returning id) "
    "insert into sj_answer(grading, position, question, answer, is_right, points) "
    "select g.id, a.n, a.v->>'q', a.v->>'a', (a.v->>'r')::boolean, (a.v->>'p')::float8 "
    "from g, jsonb_array_elements(g.answers) with ordinality as a(v, n) where g.id in (select id from kept)";

// Splitting on ';' holds only for scripts with no semicolon inside a statement. The function
// bodies contain semicolons, so initClass executes those whole.
void execScript(PgConnection& c, const char* sql) {
    // A script of plain statements (no values); libpq runs them in order when nothing is bound.
    for (const QString& s : QString::fromUtf8(sql).split(u';', Qt::SkipEmptyParts))
        if (!s.trimmed().isEmpty()) c.exec(s);
}

// Runs before any SQL, since the code becomes part of role names.
void checkCode(const QString& code) {
    if (!isValidClassCode(code)) throw ClassError(QStringLiteral("the class code is not valid: ") + code);
}

// Rolls back on destruction unless commit ran, so an exception anywhere between begin and commit
// undoes the whole step.
class ServerTransaction {
public:
    explicit ServerTransaction(PgConnection& c) : c_(c) { c_.exec(QStringLiteral("begin")); }
    // The rollback's exception is swallowed because this destructor may run while another
    // exception is already unwinding.
    ~ServerTransaction() {
        if (open_) {
            try {
                c_.exec(QStringLiteral("rollback"));
            } catch (...) {
                // The connection is gone: the server rolled back.
            }
        }
    }
    // open_ is cleared only after commit succeeds; if commit throws, the destructor still tries a
    // rollback.
    void commit() {
        c_.exec(QStringLiteral("commit"));
        open_ = false;
    }

private:
    PgConnection& c_;
    bool open_ = true;
};

// Keeps the first 19 characters to match the to_char format the queries use. Text that does not
// parse, an empty string for example, gives an invalid QDateTime.
QDateTime timeOf(const QString& text) {
    QDateTime t = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return t;
}

} // namespace

// All of it runs in one transaction: a failure at any step leaves no role, table or policy behind.
// The temporary functions exist only for this session and are remade on each call.
void initClass(PgConnection& admin, const QString& code, const QString& teacherPassword) {
    checkCode(code);
    ServerTransaction t(admin);
    // One class per database: the policies name the class's roles.
    if (admin
            .exec(QStringLiteral(
                      "select 1 from pg_policies where schemaname = current_schema() and "
                      "tablename = 'sj_grading' and policyname = 'own_rows' and not ($1::name = any(roles))"),
                  {studentsGroup(code)})
            .size() > 0)
        throw ClassError(
            QStringLiteral("the database holds another class; each class needs a database of its own"));
    admin.exec(QString::fromUtf8(kMakeRoleFunction));
    admin.exec(QString::fromUtf8(kGrantFunction));
    // The group has no login; students reach the tables through membership in it.
    admin.exec(QStringLiteral("select pg_temp.sj_role($1, false, null, null)"), {studentsGroup(code)});
    // The password is sent already hashed, so the clear text never appears in a statement.
    admin.exec(QStringLiteral("select pg_temp.sj_role($1, true, $2, null)"),
               {teacherRole(code), admin.encryptedPassword(teacherRole(code), teacherPassword)});
    execScript(admin, kTables);
    admin.exec(QStringLiteral("select pg_temp.sj_grants($1, $2)"), {studentsGroup(code), teacherRole(code)});
    t.commit();
}

// The role check and the insert share one transaction, so a failing insert also undoes the new
// role.
void addStudent(PgConnection& admin, const QString& code, const QString& name, const QString& number,
                const QString& password) {
    checkCode(code);
    if (!isValidStudentNumber(number))
        throw ClassError(QStringLiteral("a student number is letters and digits, 20 at most: ") + number);
    if (name.trimmed().isEmpty()) throw ClassError(QStringLiteral("the student's name is empty: ") + number);
    const QString role = studentRole(code, number);
    ServerTransaction t(admin);
    if (admin.exec(QStringLiteral("select 1 from pg_roles where rolname = $1"), {role}).size() > 0)
        throw ClassError(QStringLiteral("the student is already in the class: ") + number);
    admin.exec(QString::fromUtf8(kMakeRoleFunction));
    admin.exec(QStringLiteral("select pg_temp.sj_role($1, true, $2, $3)"),
               {role, admin.encryptedPassword(role, password), studentsGroup(code)});
    // The number is stored lower-cased, so two numbers that differ only by case fail the unique
    // constraint.
    admin.exec(QStringLiteral("insert into sj_student(role, name, number) values($1, $2, $3)"),
               {role, name.trimmed(), number.toLower()});
    t.commit();
}

QString newPassword() {
    static const char kAlphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < 12; ++i)
        out += QChar(kAlphabet[QRandomGenerator::system()->bounded(int(sizeof kAlphabet) - 1)]);
    return out;
}

// An empty list returns before touching the server. Payloads are pasted byte for byte between '['
// and ']' with commas, so each must already be one JSON value. The reserve sizes every entry like
// the first; it is only a hint.
void send(PgConnection& student, const QList<outbox::Entry>& entries) {
    if (entries.isEmpty()) return;
    QByteArray batch;
    batch.reserve(entries.size() * (entries.first().payload.size() + 1) + 2);
    batch += '[';
    for (int i = 0; i < entries.size(); ++i) {
        if (i) batch += ',';
        batch += entries[i].payload;
    }
    batch += ']';
    const QString json = QString::fromUtf8(batch);
    // One statement: one server transaction.
    student.exec(QString::fromUtf8(kInsertBatch), {json});
}

QString studentName(PgConnection& conn) {
    // Under row-level security a student sees only its own sj_student row. No row has the
    // teacher's role, so the teacher gets an empty name.
    const PgRows r = conn.exec(QStringLiteral("select name from sj_student where role = current_user"));
    return r.size() ? r.value(0, 0) : QString();
}

QList<StudentRow> byStudent(PgConnection& teacher) {
    // The left join keeps students with no grading: count 0, average coalesced to 0, and a null
    // latest time.
    const PgRows r =
        teacher.exec(QStringLiteral("select s.number, s.name, count(g.id), coalesce(avg(g.score), 0), "
                                    "to_char(max(g.graded_at), 'YYYY-MM-DD HH24:MI:SS') "
                                    "from sj_student s left join sj_grading g on g.student = s.role "
                                    "group by s.number, s.name order by s.number"));
    QList<StudentRow> out;
    for (const QStringList& row : r.rows)
        out.append({row[0], row[1], row[2].toInt(), row[3].toDouble(), timeOf(row[4])});
    return out;
}

QList<ScoreRow> scores(PgConnection& teacher) {
    // The left join keeps gradings whose student has no sj_student row; they show the role name
    // and an empty name. Gradings with equal graded_at are ordered by arrival.
    const PgRows r = teacher.exec(
        QStringLiteral("select coalesce(s.number, g.student::text), coalesce(s.name, ''), g.paper, g.score, "
                       "to_char(g.graded_at, 'YYYY-MM-DD HH24:MI:SS') "
                       "from sj_grading g left join sj_student s on s.role = g.student order by g.graded_at, "
                       "g.received_at"));
    QList<ScoreRow> out;
    for (const QStringList& row : r.rows)
        out.append({row[0], row[1], row[2], row[3].toDouble(), timeOf(row[4])});
    return out;
}

QList<QuestionRow> byQuestion(PgConnection& teacher) {
    const PgRows r =
        teacher.exec(QStringLiteral("select question, count(*), count(*) filter (where not is_right), "
                                    "count(distinct student) filter (where not is_right) "
                                    "from sj_answer group by question order by 3 desc, 4 desc, question"));
    QList<QuestionRow> out;
    for (const QStringList& row : r.rows)
        out.append({row[0], row[1].toInt(), row[2].toInt(), row[3].toInt()});
    return out;
}

// Row-level security applies: a student counts its own gradings, the teacher the class's.
int gradingCount(PgConnection& conn) {
    return conn.exec(QStringLiteral("select count(*) from sj_grading")).value(0, 0).toInt();
}
int answerCount(PgConnection& conn) {
    return conn.exec(QStringLiteral("select count(*) from sj_answer")).value(0, 0).toInt();
}

} // namespace sj::classserver
