# The accounts: the account service's interface beside the script API, setting callbacks through the
# script service, the constant table's names.
target_link_libraries(eh_game PUBLIC eh_scriptapi eh_script eh_sapline eh_services)
