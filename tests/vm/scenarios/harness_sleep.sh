echo "before the long sleep"
sleep 600
