namespace recorder_placeholder {}
