@DemId int
