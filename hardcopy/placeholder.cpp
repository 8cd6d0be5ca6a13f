namespace hardcopy_placeholder {}
