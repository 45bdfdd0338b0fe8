if (@numrows > 0) and update(FM_BILL_ID)
begin
  /* Талону записи - событие записи */
  update FM_BILL set MOTCONSU_EV_ID = inserted.MOTCONSU_EV_ID
    from FM_BILL
    inner join inserted on inserted.FM_BILL_ID = FM_BILL.FM_BILL_ID
end
