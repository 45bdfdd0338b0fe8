if (UPDATE(WODOLG))
begin
  declare upd cursor local for
    select FM_BILLDET_PAY.FM_BILLDET_ID from FM_BILLDET_PAY, inserted
      where (inserted.FM_BILLDET_PAY_ID=FM_BILLDET_PAY.FM_BILLDET_PAY_ID)
  open upd
  fetch next from upd into @BillDetID
  while @@fetch_status = 0
  begin
    exec RenderServ @BillDetID
    fetch next from upd into @BillDetID
  end
  close upd
  deallocate upd
end
