if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[dm_CheckBalanceAfterTransfer]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[dm_CheckBalanceAfterTransfer]
GO
CREATE PROCEDURE dbo.dm_CheckBalanceAfterTransfer
  @DM_WAREHOUSES_ID int,
  @DM_LOTS_ID int,
  @TRANSFER_ACCEPTED_DATE_START int,
  @ACPT_RETAIL_DATE_START datetime,
  @DM_TRANSFERS_ID_START int,
  @UNIT_QNT_TEST numeric(20,10),
  @RES_OK int output,
  @RES_ERROR_TRANSFERS_ID int output,
  @RES_ERROR_UNIT_QNT_BALANCE numeric(20,10) output
AS
BEGIN
  -- Whether taking @UNIT_QNT_TEST out of the lot at the warehouse at the
  -- point (day, moment, key) of the acceptance order leaves its stock at
  -- that point and after every later movement non-negative.
  set nocount on
  declare @UNIT_QNT_BALANCE numeric(20,10), @TRANSFERS_ID int, @UNIT_QNT numeric(20,10)

  select @RES_OK = 1, @RES_ERROR_TRANSFERS_ID = 0, @RES_ERROR_UNIT_QNT_BALANCE = 0

  -- the stock now, the quantity taken
  set @UNIT_QNT_BALANCE = dbo.dmGetCurrentLotQuantity(@DM_LOTS_ID, @DM_WAREHOUSES_ID) - @UNIT_QNT_TEST
  if @UNIT_QNT_BALANCE < 0
  begin
    select @RES_OK = 0, @RES_ERROR_TRANSFERS_ID = -1,
           @RES_ERROR_UNIT_QNT_BALANCE = @UNIT_QNT_BALANCE + @UNIT_QNT_TEST
    return
  end

  set @ACPT_RETAIL_DATE_START = DateAdd(ms, -DatePart(ms, @ACPT_RETAIL_DATE_START), @ACPT_RETAIL_DATE_START)

  -- the movements counted after the point, latest first, and the point itself
  declare TransferCursor cursor local fast_forward for
    select q.DM_TRANSFERS_ID, q.UNIT_QNT
      from (select t.TRANSFER_ACCEPTED_DATE, t.ACPT_RETAIL_DATE, t.DM_TRANSFERS_ID,
                   case when abs(isnull(t.LACK, 0)) > 0.0000001 then t.LACK else t.QUANTITY * t.MEASURE_FACTOR end UNIT_QNT
              from DM_TRANSFERS t
             where t.DM_LOTS_ID = @DM_LOTS_ID
               and t.TRANSFER_WH_IN = @DM_WAREHOUSES_ID
               and IsNull(t.IS_ACPT_RETAIL, 0) = 1
               and (t.TRANSFER_ACCEPTED_DATE > @TRANSFER_ACCEPTED_DATE_START
                    or (t.TRANSFER_ACCEPTED_DATE = @TRANSFER_ACCEPTED_DATE_START
                        and t.ACPT_RETAIL_DATE > @ACPT_RETAIL_DATE_START)
                    or (t.TRANSFER_ACCEPTED_DATE = @TRANSFER_ACCEPTED_DATE_START
                        and t.ACPT_RETAIL_DATE = @ACPT_RETAIL_DATE_START
                        and t.DM_TRANSFERS_ID > @DM_TRANSFERS_ID_START))
            union
            select t.TRANSFER_ACCEPTED_DATE, t.ACPT_RETAIL_DATE, t.DM_TRANSFERS_ID,
                   -t.QUANTITY * t.MEASURE_FACTOR UNIT_QNT
              from DM_TRANSFERS t
             where t.DM_LOTS_ID = @DM_LOTS_ID
               and t.TRANSFER_WH_OUT = @DM_WAREHOUSES_ID
               and IsNull(t.IS_ACPT_RETAIL, 0) = 1
               and (t.TRANSFER_ACCEPTED_DATE > @TRANSFER_ACCEPTED_DATE_START
                    or (t.TRANSFER_ACCEPTED_DATE = @TRANSFER_ACCEPTED_DATE_START
                        and t.ACPT_RETAIL_DATE > @ACPT_RETAIL_DATE_START)
                    or (t.TRANSFER_ACCEPTED_DATE = @TRANSFER_ACCEPTED_DATE_START
                        and t.ACPT_RETAIL_DATE = @ACPT_RETAIL_DATE_START
                        and t.DM_TRANSFERS_ID > @DM_TRANSFERS_ID_START))
            union
            select @TRANSFER_ACCEPTED_DATE_START, @ACPT_RETAIL_DATE_START, @DM_TRANSFERS_ID_START, 0) q
     order by q.TRANSFER_ACCEPTED_DATE desc, q.ACPT_RETAIL_DATE desc, q.DM_TRANSFERS_ID desc

  open TransferCursor
  fetch next from TransferCursor into @TRANSFERS_ID, @UNIT_QNT
  while @@fetch_status = 0
  begin
    -- the stock right after this movement, the quantity taken
    if @UNIT_QNT_BALANCE < 0
    begin
      select @RES_OK = 0, @RES_ERROR_TRANSFERS_ID = @TRANSFERS_ID,
             @RES_ERROR_UNIT_QNT_BALANCE = @UNIT_QNT_BALANCE + @UNIT_QNT_TEST
      break
    end
    set @UNIT_QNT_BALANCE = @UNIT_QNT_BALANCE - IsNull(@UNIT_QNT, 0)
    fetch next from TransferCursor into @TRANSFERS_ID, @UNIT_QNT
  end
  close TransferCursor
  deallocate TransferCursor
END
