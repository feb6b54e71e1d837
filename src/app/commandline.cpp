/*
 * Sorts the program's arguments into a shell command, file names and printer fields, and collects
 * the switches as typed. ParseCommandLine passes the arguments on in order, and that order
 * matters: names fill the first empty field, and a later command flag replaces an earlier one.
 */
#include "app/commandline.h"

#include "platform/pathparts.h"

void MCCommandLineInfo::ParseParamFlag(const QString& flag)
{
    const QString f = flag.toLower();
    if (f == "p") {
        m_nShellCommand = FilePrint;
    } else if (f == "pt") {
        m_nShellCommand = FilePrintTo;
    } else if (f == "dde") {
        m_nShellCommand = FileDDE;
    } else if (f == "embedding") {
        m_bRunEmbedded = true;
    } else if (f == "automation") {
        m_bRunAutomated = true;
    } else if (f == "register" || f == "regserver") {
        m_nShellCommand = AppRegister;
    } else if (f == "unregister" || f == "unregserver") {
        m_nShellCommand = AppUnregister;
    }
}

void MCCommandLineInfo::ParseParam(const QString& pszParam, bool bFlag, bool bLast)
{
    if (bFlag)
        ParseParamFlag(pszParam);
    else
        ParseFileName(pszParam);
    // Runs after the last argument, flag or name: "a.dcm" alone becomes FileOpen, while "-p a.dcm"
    // stays FilePrint.
    if (bLast && m_nShellCommand == FileNew && !m_strFileName.isEmpty()) m_nShellCommand = FileOpen;
}

void MCCommandLineInfo::ParseFileName(const QString& name)
{
    if (m_strFileName.isEmpty()) {
        m_strFileName = name;
        return;
    }
    // Takes effect only for names after the flag: "-pt a.dcm P D O" fills file, printer, driver
    // and port, and a fifth name goes to m_strFileName2.
    if (m_nShellCommand == FilePrintTo) {
        for (QString* s : {&m_strPrinterName, &m_strDriverName, &m_strPortName}) {
            if (s->isEmpty()) {
                *s = name;
                return;
            }
        }
    }
    for (QString* s : {&m_strFileName2, &m_strFileName3, &m_strFileName4}) {
        if (s->isEmpty()) {
            *s = name;
            return;
        }
    }
    // A name that finds no empty field is dropped.
}

void ParseCommandLine(const QStringList& args, MCCommandLineInfo& info, QStringList& switches)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool last = i + 1 == args.size();
        if (a.startsWith('-')) {
            // Kept with its dash, as HasStopSwitch expects, and kept even when ParseParamFlag does
            // not know it.
            switches.push_back(a);
            info.ParseParam(a.mid(1), true, last);
        } else {
            info.ParseParam(a, false, last);
        }
    }
}

bool HasStopSwitch(const QStringList& switches)
{
    for (const QString& s : switches)
        if (s.compare(QLatin1String("-stop"), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool NamesDicomDir(const QString& path)
{
    return GetFileNamePart(path).compare(QLatin1String("DICOMDIR"), Qt::CaseInsensitive) == 0;
}
