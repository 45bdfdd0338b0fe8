ALTER PROCEDURE ProcessCostPrices
  @CostId INT,
  @DeviseId int,
  @CoursTypeId int
AS
  DECLARE @res MONEY
  IF @CostId = 0
  BEGIN
    DECLARE cur CURSOR FOR SELECT DM_COSTS_ID FROM DM_COSTS
    OPEN cur
    FETCH NEXT FROM cur INTO @CostId
    WHILE @@FETCH_STATUS = 0
    BEGIN
      EXEC GetMiddleCostPrice @CostId, @DeviseId, @CoursTypeId, @Res OUTPUT
      UPDATE DM_COSTS SET PRICE = @res WHERE DM_COSTS_ID = @CostId
      FETCH NEXT FROM cur INTO @CostId
    END
    CLOSE cur
    DEALLOCATE cur
  END
  ELSE
  BEGIN
    EXEC GetMiddleCostPrice @CostId, @DeviseId, @CoursTypeId, @Res OUTPUT
    UPDATE DM_COSTS SET PRICE = @res WHERE DM_COSTS_ID = @CostId
  END
