// SPDX-License-Identifier: GPL-3.0-or-later
// The class file a teacher hands out (server, database, class code and the server's certificate
// authority; never a password), the names of a class's database roles, and the student's own copy of both
// in the user's private data: the class file and its authority, and the account with its password, in a
// folder only the user can read.
#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

namespace sj {

inline const QString kClassFileName = QStringLiteral("class.ini"); // beside the bank: data/class.ini

struct ClassFile {
    QString host;
    int port = 5432;
    QString database;
    QString code;     // the class code: a letter, then letters and digits, lower case, 16 at most
    QByteArray caPem; // the authority that signed the server's certificate

    // The file's fields, checked; nullopt with the cause in *error.
    static std::optional<ClassFile> read(const QString& path, QString* error = nullptr);
    [[nodiscard]] bool write(const QString& path, QString* error = nullptr) const;
};

bool isValidClassCode(const QString& code);
// A student number as a role name takes it: letters and digits, 20 at most (compared in lower case).
bool isValidStudentNumber(const QString& number);
// Roles of a class: one per student, a group of the students, and the teacher's.
QString studentRole(const QString& code, const QString& number); // code + "_s" + number, lower case
QString studentsGroup(const QString& code);                      // code + "_students"
QString teacherRole(const QString& code);                        // code + "_teacher"

// Who signs in: a student (name, number) or the class's teacher.
struct ClassAccount {
    QString name;
    QString number;
    QString password;
    bool teacher = false;
    QString role(const QString& code) const {
        return teacher ? teacherRole(code) : studentRole(code, number);
    }
};

// libpq keywords for the class server: TLS that checks the server's name against the class's authority
// (sslmode verify-full), timeouts so that a cut network is noticed, and the account.
QMap<QString, QString> classConnection(const ClassFile& file, const QString& caFile, const QString& role,
                                       const QString& password);

// The user's private copy of a class: <data folder>/class/<code>/ (0700) with class.ini, ca.crt and the
// account (0600).
class ClassStore {
public:
    explicit ClassStore(QString dataFolder) : root_(std::move(dataFolder)) {}
    QString folder(const QString& code) const;
    QString caFile(const QString& code) const { return folder(code) + QStringLiteral("ca.crt"); }
    // Keeps the class file and its authority; false with the cause.
    [[nodiscard]] bool keepClass(const ClassFile& file, QString* error = nullptr) const;
    [[nodiscard]] bool saveAccount(const QString& code, const ClassAccount& account,
                                   QString* error = nullptr) const;
    // The saved account; nullopt when there is none or it is not the user's own private file.
    std::optional<ClassAccount> account(const QString& code) const;
    // The class a bank was joined to with "加入班级…" (bank id -> class file), and the file of that bank.
    [[nodiscard]] bool rememberBank(const QString& bankId, const QString& code,
                                    QString* error = nullptr) const;
    std::optional<ClassFile> classOfBank(const QString& bankId) const;
    // The student cancelled the account dialog of this class: a start does not ask again (joining with
    // "加入班级…" still does); an account given clears it.
    [[nodiscard]] bool setAskingDeclined(const QString& code, bool declined, QString* error = nullptr) const;
    bool askingDeclined(const QString& code) const;

private:
    QString root_;
};

} // namespace sj
