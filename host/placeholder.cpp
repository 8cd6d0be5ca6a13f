namespace host_placeholder {}
