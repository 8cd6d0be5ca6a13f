namespace boardtest_placeholder {}
