#include "ReportStrings.h"

#include <map>

namespace {

const std::map<unsigned, const wchar_t*>& StringTable() {
    static const std::map<unsigned, const wchar_t*> table = {
        {101, L"Verwaltete Computer"},
        {102, L"Report umfasst alle verwalteten Computer in der ausgewählten Gruppe.."},
        {103, L"Verwaltete Produkte"},
        {104, L"Report umfasst alle Produkte auf allen Computern in der ausgewählten Gruppe."},
        {105, L"Produkt Versionsinformation"},
        {106, L"Report umfasst die Versionsinformationen aller Produkte auf allen Computern in der ausgewählten "
              L"Gruppe."},
        {107, L"Produkt Lizenzinformation"},
        {108, L"Report umfasst die Lizenzen aller Produkte auf allen Computern in der ausgewählten Gruppe."},
        {111, L"Engine und SIG Version"},
        {112, L"Report umfasst die Engine und SIG Version aller Produkte auf allen Computern in der ausgewählten "
              L"Gruppe."},
        {113, L"Gefundene Malware (General)"},
        {114, L"Report umfasst alle gefundene Malware in der ausgewählten Gruppe."},
        {115, L"Gefundene Malware (File)"},
        {116, L"Report umfasst alle gefundene Datei-Malware in der ausgewählten Gruppe."},
        {117, L"Gefundene Malware (Email)"},
        {118, L"Report umfasst alle gefundene Email-Malware in der ausgewählten Gruppe."},
        {119, L"Gefundene Malware (Http)"},
        {120, L"Report umfasst alle gefundene Http-Malware in der ausgewählten Gruppe."},
        {121, L"Top 10 Malware"},
        {122, L"Report erzeugt eine Top 10 Liste aller gefundener Malware in der ausgewählten Gruppe."},
        {123, L"Top 10 Infizierte Computer"},
        {124, L"Report erzeugt eine Top 10 Liste aller Computer mit gefundener Malware in der ausgewählten "
              L"Gruppe."},
        {129, L"Anzeige Name"},
        {130, L"Computer Name"},
        {131, L"IP Adresse"},
        {132, L"IP Port"},
        {133, L"Betriebssystem"},
        {134, L"Anmeldezeit"},
        {135, L"Agent Version"},
        {136, L"Product Name"},
        {137, L"Modul Name"},
        {138, L"Modul Version"},
        {140, L"Lizenznehmer"},
        {141, L"Benutzeranzahl"},
        {142, L"Ablaufdatum"},
        {143, L"Malware Name"},
        {144, L"Malware Kategorie"},
        {145, L"Medium Name"},
        {146, L"Fund Zeitpunkt"},
        {147, L"Sicherheitsaktion"},
        {148, L"Datei Name"},
        {149, L"Email Betreff"},
        {150, L"Email Sender"},
        {151, L"Email Empfänger"},
        {152, L"Server Name (URL)"},
        {154, L"Anzahl Malware"},
        {155, L"Engine Version"},
        {156, L"SIG Version"},
    };
    return table;
}

constexpr size_t kTextLimit = 1024;

}  // namespace

std::wstring LoadText(unsigned id) {
    const auto& table = StringTable();
    const auto it = table.find(id);
    if (it == table.end()) return std::wstring();
    std::wstring text(it->second);
    if (text.size() > kTextLimit) text.resize(kTextLimit);
    return text;
}
