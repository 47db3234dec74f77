#include "AgentSetupStrings.h"

#include <map>

std::wstring AgentSetupString(int id) {
    static const std::map<int, std::wstring> texts = {
        {IDS_COMM_SSL_AUTH, L"Der Agent verlangt vom Server ein gültiges SSL-Zertifikat."},
        {IDS_COMM_SSL_WARNING,
         L"Achtung: Ist das SSL-Zertifikat des Servers ungültig, bricht die Verbindung zwischen Konsole und Agent ab."},
        {IDS_COMM_EVHOST_URI, L"Adresse des Ereignisdienstes, an den der Agent seine Ereignisse sendet."},
        {IDS_COMM_SERVER_URI, L"Adresse des Servers, bei dem sich der Agent anmeldet."},
        {IDS_COMM_UPDATE_URI, L"Adresse, von der der Agent Aktualisierungen lädt."},
        {IDS_COMM_CN_CHECK, L"Der Common Name des Zertifikats muss dem Namen des Servers entsprechen."},
        {IDS_GEN_DROP_EVENTS, L"Ereignisse der gewählten Stufen werden nicht an den Server gesendet."},
        {IDS_GEN_ERROR_ON_CRITICAL, L"Ein kritisches Ereignis setzt den Rechner in den Fehlerzustand."},
        {IDS_GEN_PACKAGES_FROM_POV, L"Der Agent lädt Pakete vom Verteilungspunkt (POV)."},
        {IDS_GEN_REGISTRATION_DELAY, L"Wartezeit in Sekunden bis zur Anmeldung beim Server."},
        {IDS_GEN_COMMIT_INTERVAL, L"Abstand in Sekunden, in dem gesammelte Ereignisse gesendet werden."},
        {IDS_GEN_PULL_INTERVAL, L"Abstand in Minuten, in dem der Agent beim Server nachfragt."},
        {IDS_GEN_DROP_INFO, L"Nur Informationen werden ignoriert."},
        {IDS_GEN_DROP_WARNING, L"Informationen und Warnungen werden ignoriert."},
        {IDS_GEN_PUSH, L"Der Server stellt Aufträge dem Agenten direkt zu."},
        {IDS_GEN_PULL, L"Der Agent holt seine Aufträge selbst beim Server ab."},
        {IDS_CMD_UPDATE_TEXT,
         L"Drücken Sie OK, um die Aktualisierung jetzt zu starten, oder \"Periodische Ausführung\", um sie zu planen."},
        {IDS_COMM_PULL_HINT,
         L"Volle Sicherheit besteht erst, wenn auf der Seite \"Allgemeine Einstellungen\" der Pull-Modus aktiviert ist."},
        {IDS_PAGE_GENERAL, L"Allgemeine Einstellungen"},
        {IDS_PAGE_COMMUNICATION, L"Kommunikation"},
        {IDS_CMD_EXECUTE, L"Anwendung Starten"},
        {IDS_CMD_UPDATE, L"Aktualisierung Starten"},
        {IDS_INVALID_ADDRESS,
         L"Bitte geben Sie eine gültige Adresse ein (http://, https:// oder ftp:// mit Rechnername)."},
        {IDS_APP_PATH_MISSING, L"Bitte geben Sie den Pfad der Anwendung ein."},
        {IDS_CAPTION, L"Agent"},
        {IDS_PAGES_NOT_LOADED, L"Die Dialogbibliothek libAgentSetupPages.so des Agenten konnte nicht geladen werden:"},
        {IDS_NO_DIALOGS_IN_SERVER, L"Im Server werden keine Dialoge des Agenten angezeigt."},
    };
    auto it = texts.find(id);
    return it == texts.end() ? std::wstring() : it->second;
}
